#pragma once

#include <cstddef>

// Tells from the bytes a client has sent so far whether one whole HTTP/1.1 request (request
// line, headers and the body they announce, Content-Length or chunked) is there, so that a
// request is handed to a worker only once it can be parsed without waiting on the client.
// Framing the HTTP parser will refuse anyway (an unparsable length, a bad chunk line) counts
// as complete: the parser answers it. Pure functions.
class HttpRequestFraming
{
public:
    enum class Verdict {
        Incomplete,      // wait for more bytes
        Complete,        // `requestBytes` bytes make the request
        BodyTooLarge,    // the body is over the limit (declared or as chunks arrive): 413
        HeadersTooLarge, // no end of the headers within the header limit: 431
    };

    struct Result
    {
        Verdict verdict = Verdict::Incomplete;
        size_t requestBytes = 0;
        // The headers are complete, ask for "100-continue" and the body is not all there.
        bool wantsContinue = false;
    };

    static Result examine(const char* data, size_t size, size_t maxBodyBytes, size_t maxHeaderBytes);

private:
    static Result examineChunked(const char* data, size_t size, size_t bodyStart, size_t maxBodyBytes);
};
