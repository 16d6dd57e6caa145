#pragma once

#include <httplib.h>

// The HTTP library's request parsing, routing and answer writing, driven one request at a
// time on a stream of ours instead of its own accept loop and worker pool (the connection
// gate accepts and reads; see HttpConnectionGate).
class HttpRequestServer : public httplib::Server
{
public:
    HttpRequestServer();

    // Parses the request at the head of `stream`, runs its handler and writes the answer.
    // `lastOnConnection`: the answer says the connection closes. False when the connection
    // cannot carry another request (unparsable, the client or the answer asked to close, a
    // write failed).
    bool serveRequest(httplib::Stream& stream, bool lastOnConnection);
};
