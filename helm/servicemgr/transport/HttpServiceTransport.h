#pragma once

#include "HttpConnectionGate.h"
#include "LogLimiter.h"
#include "RequestStatistics.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>

class ServiceCallContext;
class ServiceInterface;
struct PendingServiceCall;

// Server side of the service transport: HTTP/1.1 on one address and port. What a client may
// send and what it gets back is written down once, in the README's "Service calls over HTTP";
// this is how it is carried out.
// The connection gate reads and parses every request on its own thread; a whole request is
// routed there too: GET /health and every refusal are answered at once, a call is queued.
// Queued calls are delivered to their server object on this object's thread (the main
// thread) one at a time, in the order they were complete; the answer goes back to the gate,
// which writes it. A queued call holds no thread, only its memory (bounded: past
// kMaxQueuedRequests or kMaxQueuedBytes a call is answered 503 with Retry-After).
class HttpServiceTransport : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxConnectionsPerAddress = 16;
    static constexpr int kMaxConnections = 128;
    static constexpr int kRequestDeadlineMs = 5000;
    static constexpr int kMaxQueuedRequests = 4096;
    static constexpr size_t kMaxQueuedBytes = 16 * 1024 * 1024;

    explicit HttpServiceTransport(QObject* parent = nullptr);
    ~HttpServiceTransport() override;

    // Before start(): serve `server` (which lives on this object's thread) under the URL
    // segment `interface`.
    void addServer(const QString& interface, ServiceInterface* server);

    // Binds and starts serving; port 0 picks a free port. False, with one "ERROR" line naming
    // the address and the reason, when the address cannot be bound (in use, out of range).
    bool start(const QString& address, int port, qint64 maxRequestBytes);
    // Stops accepting, answers every call not yet delivered with 503 and closes the
    // connections once their answers are written. On this object's thread.
    void stop();

    bool isRunning() const;
    int port() const { return mPort; }
    QString address() const { return mAddress; }

    // Calls accepted but not yet delivered to their server object. Any thread.
    int queuedCount() const;
    // Client connections open (waiting for their request, queued or being answered). Any thread.
    int openConnections() const;
    // Statistics of the server object served under `interface`.
    RequestStatisticsSnapshot statistics(const QString& interface) const;

    // The X-Ignored-Arguments value for `names`: each name percent-encoded, joined with
    // ", ", cut to a bounded length with a "+N more" tail.
    static QByteArray ignoredArgumentsHeader(const QStringList& names);
    static QByteArray errorBody(int code, const QString& message);

protected:
    void customEvent(QEvent* event) override;

private:
    struct Server
    {
        QPointer<ServiceInterface> object;
        const QMetaObject* metaObject = nullptr; // for the gate's thread
        std::shared_ptr<RequestStatistics> statistics;
    };

    // The gate's thread: route a whole request; answer it or queue it.
    void onRequest(HttpConnectionGate::ConnectionId id, HttpRequest request);
    // A call for a server object, or (false) the answer that refuses the request.
    bool route(const HttpRequest& request, PendingServiceCall* call, HttpResponse* refusal) const;
    bool routeTarget(const HttpRequest& request, PendingServiceCall* call, HttpResponse* refusal) const;
    void enqueue(std::unique_ptr<PendingServiceCall> call);
    // This object's thread.
    void deliverNext();
    void deliver(std::unique_ptr<PendingServiceCall> call);
    void complete(const PendingServiceCall& call, ServiceCallContext* ctx, qint64 startedNs);
    HttpResponse answerOf(const PendingServiceCall& call, const ServiceCallContext* ctx) const;

    std::unique_ptr<HttpConnectionGate> mGate;
    QString mAddress;
    int mPort = 0;
    QHash<QString, Server> mServers; // fixed once started
    QElapsedTimer mClock;
    LogLimiter mQueueFullLog;

    mutable std::mutex mQueueMutex;
    std::deque<std::unique_ptr<PendingServiceCall>> mQueue;
    size_t mQueuedBytes = 0;
    bool mDrainPosted = false;
    bool mStopping = false;

    bool mDelivering = false;                                               // this object's thread only
    QHash<ServiceCallContext*, HttpConnectionGate::ConnectionId> mDeferred; // likewise
};
