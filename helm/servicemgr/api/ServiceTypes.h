#pragma once

// The role in which a registered object takes part in the service framework.
enum ServiceInstanceType {
    ServiceTypeProxy = 0,          // client side of a service in another process
    ServiceTypeDataListener = 1,   // receives data messages
    ServiceTypeImplementation = 2, // answers requests
    ServiceTypeDataPublisher = 3,  // sends data messages
};

// Kind of a call context.
enum ServiceContext {
    ServiceContextLocal = 0,  // created by the calling code; completion is signalled in-process
    ServiceContextServer = 1, // a request the framework received for a server object
    ServiceContextClient = 2, // created by the framework for a call it sends on someone's behalf
};

// Error codes carried by a call context. 3 and 5 are part of the generated services'
// contract; the others are the framework's own.
enum SvcError {
    SvcNoError = 0,
    SvcTransportError = 1, // the service could not be reached or the connection broke
    SvcTimeout = 2,        // no answer within the method's time limit
    SvcInvalidMethod = 3,  // unknown interface or method
    SvcInvalidRequest = 4, // malformed request or argument
    SvcNotImplemented = 5, // the server object does not implement the method
    SvcServerError = 6,    // the server failed to produce an answer
};
