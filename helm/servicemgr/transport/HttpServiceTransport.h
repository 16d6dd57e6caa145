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

class HttpConnection;
class HttpConnectionGate;
class HttpRequestServer;
class WorkerPool;
class ServiceCallContext;
class ServiceInterface;
struct PendingServiceCall;

// Server side of the service transport: HTTP/1.1 on one address and port.
//   POST (or GET) /<interface>/<method>, arguments as a JSON object, a form or the query.
// A connection gate reads every request whole before a worker parses it (whole-request
// deadline, connections capped per client address, bodies over the limit refused unread;
// see HttpConnectionGate), so slow or idle clients hold no worker. Every parsed request is
// queued and delivered to its server object on this object's thread (the main thread), one
// at a time, in the order the requests were complete; the worker answers the client when
// the call context completes. A request waiting behind a long one is answered after it,
// never dropped.
//
// GET is for methods without arguments: a GET that carries arguments, or of a method whose
// server object declares it (Q_INVOKABLE) with parameters besides the call context, is 405
// with "Allow: POST". Interface and method names with control characters are refused (400).
//
// GET /health answers the HealthRegistry's report at once, from the worker thread.
//
// Answers: 200 with the result data and content type; errors as
//   {"error": <code>, "message": "<text>"}
// with 404 (unknown interface or method, error 3), 501 (not implemented, 5), 400 (malformed
// request or argument, 4), 413 (body over the limit, 4), 405 (other HTTP method, 4),
// 503 (shutting down, 1) and 500 (no answer, 6). Names of arguments the service ignored go
// back in the X-Ignored-Arguments header.
// Exported for the in-process tests and benchmarks of the whole program, which reach the
// transport beside the program's own objects.
class HttpServiceTransport : public QObject
{
    Q_OBJECT

public:
    // Workers for requests that are complete: the service answers one at a time, so these
    // only need to cover the requests queued for it and a few status calls.
    static constexpr int kWorkerThreads = 8;
    static constexpr int kMaxConnectionsPerAddress = 16;
    static constexpr int kMaxConnections = 128;
    static constexpr int kRequestDeadlineMs = 5000;

    explicit HttpServiceTransport(QObject* parent = nullptr);
    ~HttpServiceTransport() override;

    // Before start(): serve `server` (which lives on this object's thread) under the URL
    // segment `interface`.
    void addServer(const QString& interface, ServiceInterface* server);

    // Binds and starts serving; port 0 picks a free port. False, with one "ERROR" line naming
    // the address and the reason, when the address cannot be bound (in use, out of range).
    bool start(const QString& address, int port, qint64 maxRequestBytes);
    // Stops accepting, answers what is still waiting with 503 and joins the workers.
    // On this object's thread.
    void stop();

    bool isRunning() const;
    int port() const { return mPort; }
    QString address() const { return mAddress; }

    // Requests accepted but not yet delivered to their server object. Any thread.
    int queuedCount() const;
    // Client connections open (waiting for their request or being answered). Any thread.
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
        const QMetaObject* metaObject = nullptr; // for the worker threads
        std::shared_ptr<RequestStatistics> statistics;
    };

    // Whether the server object declares `method` with arguments besides the call context.
    static bool takesArguments(const QMetaObject* metaObject, const QString& method);

    void installHandlers();
    // Worker threads: parse and answer the request at the head of `connection`.
    void serveConnection(std::unique_ptr<HttpConnection> connection);
    // Worker threads: queue a parsed request and wait for its answer.
    void enqueue(const std::shared_ptr<PendingServiceCall>& call);
    void deliverNext();
    void deliver(const std::shared_ptr<PendingServiceCall>& call);
    void complete(const std::shared_ptr<PendingServiceCall>& call, ServiceCallContext* ctx, qint64 startedNs);

    std::unique_ptr<HttpRequestServer> mHttp;
    std::unique_ptr<WorkerPool> mWorkers;
    std::unique_ptr<HttpConnectionGate> mGate;
    QString mAddress;
    int mPort = 0;
    qint64 mMaxRequestBytes = 65536;
    QHash<QString, Server> mServers; // fixed once started
    QElapsedTimer mClock;

    mutable std::mutex mQueueMutex;
    std::deque<std::shared_ptr<PendingServiceCall>> mQueue;
    bool mDrainPosted = false;
    bool mStopping = false;

    bool mDelivering = false;                                                  // this object's thread only
    QHash<ServiceCallContext*, std::shared_ptr<PendingServiceCall>> mDeferred; // likewise
};
