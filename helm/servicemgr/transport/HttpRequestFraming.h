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
        // Incomplete: the end of the headers is not within the first `searched` bytes; or,
        // with headers announcing a length, the request is `neededBytes` long. Lets a caller
        // that gets a request in small pieces avoid examining the same bytes again.
        size_t searched = 0;
        size_t neededBytes = 0;
    };

    // A request of more chunks than this is refused like one over the limit: only a client
    // bent on making each look at its bytes expensive sends a body in thousands of pieces.
    static constexpr size_t kMaxChunks = 256;

    // `searchFrom`: bytes already known to hold no end of the headers (a previous result's
    // `searched`).
    static Result examine(const char* data, size_t size, size_t maxBodyBytes, size_t maxHeaderBytes,
                          size_t searchFrom = 0);

private:
    static Result examineChunked(const char* data, size_t size, size_t bodyStart, size_t maxBodyBytes);
};
