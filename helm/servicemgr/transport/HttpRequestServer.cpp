#include "HttpRequestServer.h"

namespace {
// Whether the answer just written told the client that the connection closes (an error
// answer that left a body unread does). Set by the logger, which runs on the thread that
// wrote the answer.
thread_local bool tAnswerCloses = false;
} // namespace

HttpRequestServer::HttpRequestServer()
{
    set_logger([](const httplib::Request&, const httplib::Response& res) {
        tAnswerCloses = res.get_header_value("Connection") == "close";
    });
}

bool HttpRequestServer::serveRequest(httplib::Stream& stream, bool lastOnConnection)
{
    tAnswerCloses = false;
    bool connectionClosed = false;
    const bool answered = process_request(stream, lastOnConnection, connectionClosed, nullptr);
    return answered && !connectionClosed && !lastOnConnection && !tAnswerCloses;
}
