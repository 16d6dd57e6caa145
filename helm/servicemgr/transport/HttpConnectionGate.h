#pragma once

#include "HttpConnection.h"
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

// Accepts HTTP connections and reads each request whole on one thread of its own, so that
// no worker ever waits on a slow client: a request reaches a worker (`dispatch`) only once
// its headers and body are all there.
// - Every request must be complete within `requestDeadline` of its connection's first byte
//   (of the accept for a new connection); an idle kept-alive connection closes after
//   `keepAlive`. A client that trickles is cut off.
// - At most `perAddress` connections per client address and `total` in all are open. A new
//   connection over a cap closes the oldest connection that is still waiting for its
//   request, so a flood of idle or trickling connections cannot lock a caller out; when all
//   of them are being answered, the newcomer gets 503.
// - A body over `maxBodyBytes` (declared or as its chunks arrive) and a header block over
//   `maxHeaderBytes` are refused (413, 431) before they are buffered; what the client still
//   sends is read and discarded for a moment, so that it sees the answer.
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
    using Dispatch = std::function<void(std::unique_ptr<HttpConnection>)>;
    // The JSON body of the gate's own answers, for an HTTP status.
    using RefusalBody = std::function<std::string(int status)>;

    HttpConnectionGate(const Limits& limits, Dispatch dispatch, RefusalBody refusalBody);
    ~HttpConnectionGate();

    // Binds and listens; false with `error` naming the reason.
    bool listen(const std::string& host, int port, std::string* error);
    int port() const { return mPort; }

    // Starts the thread that accepts; false with `reason` when the system gives none.
    bool start(std::string* reason);
    // Stops accepting and closes every connection that is not being answered.
    void stop();
    bool isRunning() const { return mRunning.load(); }

    // A worker is done with the request at the head of `connection`; `keepOpen`: wait for the
    // connection's next request. Any thread.
    void finished(std::unique_ptr<HttpConnection> connection, bool keepOpen);

    // Connections waiting for a request or being answered. Any thread.
    int openConnections() const { return mOpenCount.load(); }

private:
    using Clock = HttpConnection::Clock;

    struct Waiting
    {
        std::unique_ptr<HttpConnection> connection;
        bool reading = false;   // a request has begun
        bool continued = false; // "100 Continue" sent
        // What earlier looks at the buffer found (see HttpRequestFraming::Result).
        size_t searched = 0;
        size_t neededBytes = 0;
    };
    struct Draining
    {
        std::unique_ptr<HttpConnection> connection;
        size_t discarded = 0;
    };

    void run();
    int pollTimeoutMs() const;
    void takeFinished();
    void acceptPending();
    void admit(SocketHandle socket, const std::string& address, int port);
    bool makeRoom(const std::string& address);
    bool evictOldest(const std::string* address);
    // Reads from a waiting connection and acts on what is there.
    void readFrom(std::list<Waiting>::iterator it);
    void examine(std::list<Waiting>::iterator it, bool clientOpen);
    void dispatch(std::list<Waiting>::iterator it);
    void refuse(std::unique_ptr<HttpConnection> connection, int status, bool counted);
    void drain(std::list<Draining>::iterator it);
    void release(std::unique_ptr<HttpConnection> connection);
    void expire();
    void trimMemory();
    size_t bufferLimit() const;

    const Limits mLimits;
    const Dispatch mDispatch;
    const RefusalBody mRefusalBody;

    SocketHandle mListenSocket;
    SocketHandle mWake;
    int mPort = 0;
    std::thread mThread;
    std::atomic<bool> mRunning{false};
    std::atomic<int> mOpenCount{0};

    std::mutex mInboxMutex;
    std::vector<std::pair<std::unique_ptr<HttpConnection>, bool>> mInbox;
    bool mStopping = false;

    // The gate's thread only.
    std::list<Waiting> mWaiting; // oldest first
    std::list<Draining> mDraining;
    std::unordered_map<std::string, int> mOpenPerAddress;
    int mOpen = 0;
    bool mTrimWanted = false;
    Clock::time_point mLastTrim;
    // Out of descriptors: accepting again only after a pause, not in a busy loop.
    Clock::time_point mAcceptPausedUntil;
};
