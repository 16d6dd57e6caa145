#pragma once

#include <QString>
#include <QUrl>

class ServiceCallContext;
class ServiceInterface;

// Client side of the HTTP service transport: sends a proxy's call as
//   POST http://<framework/service_address>:<framework/service_port>/<interface>/<method>
// with the arguments as a JSON object, over a QNetworkAccessManager of the calling thread.
// The answer (data and content type, or error code and message, and the service's own "X-"
// header fields as result headers) is written into the context, which then goes to the
// proxy's processResponse().
//
// The proxy's timeout(method) bounds how long reaching the service and handing over the
// request may take; the answer itself is awaited for as long as the service takes to
// produce it (a sayText call is answered only after the speech has played).
class HttpServiceClient
{
public:
    // On the proxy's thread. A synchronous context: returns after processResponse().
    static void send(ServiceInterface* proxy, ServiceCallContext* ctx);

    static QUrl urlFor(const QString& interface, const QString& method);
};
