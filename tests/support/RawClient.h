#pragma once

#include <string>

// One loopback TCP connection that sends whatever a test wants, as slowly as it wants, and
// tells whether the server has closed it. Not thread-safe.
class RawClient
{
public:
    // `from`: the loopback address to connect from (127.0.0.1 when empty).
    explicit RawClient(int port, const std::string& from = std::string());
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool isConnected() const { return mFd >= 0 && !mClosed; }
    // False once the bytes cannot be sent (the server closed the connection).
    bool send(const std::string& bytes);
    // Without waiting: true once the server has closed the connection (what it sent is kept).
    bool closedByServer();
    // Waits up to `timeoutMs` for one whole answer (or the server's close); what arrived.
    std::string readAnswer(int timeoutMs);

    const std::string& received() const { return mReceived; }

private:
    // Reads what is there, waiting up to `timeoutMs`; false once closed.
    bool receive(int timeoutMs);

    int mFd = -1;
    bool mClosed = false;
    std::string mReceived;
};

// The status code of the first answer in `reply`, or 0; and one of its headers.
int statusOf(const std::string& reply);
std::string headerOf(const std::string& reply, const std::string& name);
std::string bodyOf(const std::string& reply);

// A whole sayText request for `text` (JSON, "Connection: close"), and GET /health.
std::string sayTextRequest(const std::string& text);
extern const char* const kHealthRequest;
