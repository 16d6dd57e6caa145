#pragma once

#include "HttpConnection.h"
#include "HttpResponse.h"
#include "SocketHandle.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// Accepts HTTP connections, reads and parses every request on one thread of its own
// (HttpRequestParser is the only reader of request bytes), hands each whole request on
// (`dispatch`, on this thread) and writes its answer when it comes (answer(), any thread).
// A connection whose request is complete holds no thread while its answer is awaited.
// The limits below apply only to connections whose request is not yet complete:
// - every request must be complete within `requestDeadline` of its first byte (of the accept
//   for a new connection), or it is answered 408 and closed; an idle kept-alive connection
//   closes quietly after `keepAlive`;
// - at most `perAddress` such connections per client address and `total` in all: past a cap
//   the oldest of them gives way (503 and closed) once it has had a moment to send its
//   request, so a flood of idle or trickling connections can lock no caller out, and callers
//   that connect together do not push each other out;
// - a malformed request is answered by the parser's status at once and the connection closed;
//   what the client still sends is read and dropped for a moment, so that it sees the answer.
// The listening socket has the normal backlog and is never shared with another process.
class HttpConnectionGate
{
public:
    struct Limits
    {
        size_t maxBodyBytes = 65536;
        size_t maxHeaderBytes = 16 * 1024;
        int perAddress = 16;
        int total = 128;
        std::chrono::milliseconds requestDeadline{5000};
        std::chrono::milliseconds keepAlive{2000};
    };
    using ConnectionId = uint64_t;
    // On the gate's thread: a whole request from connection `id`, to be answered with answer().
    using Dispatch = std::function<void(ConnectionId id, HttpRequest request)>;
    // The gate's own answers (408, 413, 431, 503, ...): the response for a status and reason.
    using Refusal = std::function<HttpResponse(int status, const std::string& reason)>;

    static constexpr int kMaxRequestsPerConnection = 100;

    HttpConnectionGate(const Limits& limits, Dispatch dispatch, Refusal refusal);
    ~HttpConnectionGate();

    // Binds and listens; false with `error` naming the reason.
    bool listen(const std::string& host, int port, std::string* error);
    int port() const { return mPort; }

    // Starts the thread that accepts; false with `reason` when the system gives none.
    bool start(std::string* reason);
    // Stops accepting, writes the answers already given (for up to a second), closes the rest.
    void stop();
    bool isRunning() const { return mRunning.load(); }

    // The answer to the request dispatched as `id`; the connection then waits for its next
    // request unless the request closes it. Any thread.
    void answer(ConnectionId id, HttpResponse response);

    // Connections open, whatever their state. Any thread.
    int openConnections() const { return mOpenCount.load(); }

private:
    using Clock = HttpConnection::Clock;
    using Connection = std::unique_ptr<HttpConnection>;

    void run();
    int pollTimeoutMs() const;
    void takeAnswers();
    void deliverAnswer(ConnectionId id, HttpResponse response);
    void finishWrite(Connection connection);
    void acceptPending();
    void admit(SocketHandle socket, const std::string& address);
    void makeRoom(const std::string& address);
    bool isOverCap(const HttpConnection& connection) const;
    // The oldest waiting connection (of `address`) that has sent part of its request, or with
    // `evenSilent` one that has sent nothing, gives way.
    void evictOldest(const std::string* address, bool evenSilent);
    void evict(std::list<Connection>::iterator it);
    bool hadItsGrace(const HttpConnection& connection, Clock::time_point now) const;
    // Connections over a cap that have had their grace give way, oldest first.
    void enforceCaps();
    void wait(Connection connection, std::chrono::milliseconds deadline);
    Connection unwait(std::list<Connection>::iterator it);
    // Reads from a waiting connection and acts on what is there; whether it still waits.
    bool readFrom(std::list<Connection>::iterator it);
    bool examine(std::list<Connection>::iterator it, bool clientOpen);
    void dispatch(std::list<Connection>::iterator it);
    void refuse(Connection connection, int status, const std::string& reason);
    void drain(std::list<Connection>::iterator it);
    void close(Connection connection);
    void expire();
    void trimMemory();
    void flushAtStop();
    size_t bufferLimit() const;

    const Limits mLimits;
    const Dispatch mDispatch;
    const Refusal mRefusal;

    SocketHandle mListenSocket;
    SocketHandle mWake;
    int mPort = 0;
    std::thread mThread;
    std::atomic<bool> mRunning{false};
    std::atomic<int> mOpenCount{0};

    std::mutex mInboxMutex;
    std::vector<std::pair<ConnectionId, HttpResponse>> mInbox;
    bool mStopping = false;

    // The gate's thread only.
    std::list<Connection> mWaiting; // for a request, oldest first
    std::unordered_map<ConnectionId, Connection> mDispatched;
    std::list<Connection> mWriting;
    std::list<Connection> mDraining; // refused: lingering so that the client reads why
    std::unordered_map<std::string, int> mWaitingPerAddress;
    ConnectionId mNextId = 0;
    bool mOverCap = false; // a connection may be over a cap: enforceCaps() looks
    bool mTrimWanted = false;
    Clock::time_point mLastTrim;
    // Out of descriptors: accepting again only after a pause, not in a busy loop.
    Clock::time_point mAcceptPausedUntil;
};
