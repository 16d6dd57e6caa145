#pragma once

#include "RequestStatistics.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}
class ServiceCallContext;
class ServiceInterface;
struct PendingServiceCall;

// Server side of the service transport: HTTP/1.1 on one address and port.
//   POST (or GET) /<interface>/<method>, arguments as a JSON object, a form or the query.
// Connections are served by worker threads; every accepted request is queued and delivered
// to its server object on this object's thread (the main thread), one at a time, in the
// order the requests were complete; the worker answers the client when the call context
// completes. A request waiting behind a long one is answered after it, never dropped.
//
// GET /health answers the HealthRegistry's report at once, from the worker thread.
//
// Answers: 200 with the result data and content type; errors as
//   {"error": <code>, "message": "<text>"}
// with 404 (unknown interface or method, error 3), 501 (not implemented, 5), 400 (malformed
// request or argument, 4), 413 (body over the limit, 4), 405 (other HTTP method, 4),
// 503 (shutting down, 1) and 500 (no answer, 6). Names of arguments the service ignored go
// back in the X-Ignored-Arguments header.
class HttpServiceTransport : public QObject
{
    Q_OBJECT

public:
    explicit HttpServiceTransport(QObject* parent = nullptr);
    ~HttpServiceTransport() override;

    // Before start(): serve `server` (which lives on this object's thread) under the URL
    // segment `interface`.
    void addServer(const QString& interface, ServiceInterface* server);

    // Binds and starts serving; port 0 picks a free port. False (with an "ERROR" line) when
    // the address cannot be bound.
    bool start(const QString& address, int port, qint64 maxRequestBytes);
    // Stops accepting, answers what is still waiting with 503 and joins the workers.
    // On this object's thread.
    void stop();

    bool isRunning() const;
    int port() const { return mPort; }
    QString address() const { return mAddress; }

    // Requests accepted but not yet delivered to their server object. Any thread.
    int queuedCount() const;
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
        std::shared_ptr<RequestStatistics> statistics;
    };

    void installHandlers();
    // Worker threads: queue a parsed request and wait for its answer.
    void enqueue(const std::shared_ptr<PendingServiceCall>& call);
    void deliverNext();
    void deliver(const std::shared_ptr<PendingServiceCall>& call);
    void complete(const std::shared_ptr<PendingServiceCall>& call, ServiceCallContext* ctx, qint64 startedNs);

    std::unique_ptr<httplib::Server> mHttp;
    std::thread mListener;
    QString mAddress;
    int mPort = 0;
    qint64 mMaxRequestBytes = 65536;
    QHash<QString, Server> mServers; // fixed once started
    QElapsedTimer mClock;

    mutable std::mutex mQueueMutex;
    std::deque<std::shared_ptr<PendingServiceCall>> mQueue;
    bool mDrainPosted = false;
    bool mStopping = false;

    bool mDelivering = false;                               // this object's thread only
    QHash<ServiceCallContext*, std::shared_ptr<PendingServiceCall>> mDeferred; // likewise
};
