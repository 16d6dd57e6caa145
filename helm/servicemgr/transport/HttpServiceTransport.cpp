#include "HttpServiceTransport.h"

#include "HealthRegistry.h"
#include "HttpConnection.h"
#include "HttpConnectionGate.h"
#include "HttpRequestServer.h"
#include "LogLevel.h"
#include "Logger.h"
#include "ServiceArguments.h"
#include "ServiceCallContext.h"
#include "ServiceInterface.h"
#include "WorkerPool.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QUrl>

#include <chrono>
#include <future>

struct ServiceAnswer
{
    int status = 500;
    QByteArray body;
    std::string contentType = "application/json";
    bool hasIgnored = false;
    QByteArray ignored;
    QList<QPair<QByteArray, QByteArray>> headers;
};

struct PendingServiceCall
{
    QString interface;
    QString method;
    QVariantMap arguments;
    std::promise<ServiceAnswer> promise;
};

namespace {

const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

constexpr time_t kKeepAliveSeconds = 2;
constexpr int kMaxRequestsPerConnection = 100;
// Paths are /<interface>/<method>; anything much longer is not ours, and refusing it early
// keeps std::regex (used by the routing) away from long input.
constexpr size_t kMaxPathLength = 512;
constexpr int kMaxEchoedName = 100;
constexpr int kMaxIgnoredHeaderLength = 2048;

int httpStatusFor(SvcError error)
{
    switch (error) {
    case SvcInvalidMethod:
        return 404;
    case SvcInvalidRequest:
        return 400;
    case SvcNotImplemented:
        return 501;
    case SvcTransportError:
        return 503;
    case SvcTimeout:
        return 504;
    default:
        return 500;
    }
}

QString echoed(const QString& name)
{
    return name.size() > kMaxEchoedName ? name.left(kMaxEchoedName) + QStringLiteral("...") : name;
}

QString defaultMessage(SvcError error, const QString& method)
{
    switch (error) {
    case SvcInvalidMethod:
        return QStringLiteral("Invalid method name %1").arg(echoed(method));
    case SvcNotImplemented:
        return QStringLiteral("method %1 is not implemented").arg(echoed(method));
    case SvcInvalidRequest:
        return QStringLiteral("invalid arguments for %1").arg(echoed(method));
    default:
        return QStringLiteral("the service failed to answer %1").arg(echoed(method));
    }
}

void setError(httplib::Response& res, int status, SvcError code, const QString& message)
{
    res.status = status;
    const QByteArray body = HttpServiceTransport::errorBody(code, message);
    res.set_content(body.constData(), static_cast<size_t>(body.size()), "application/json");
}

// Error answers that cpp-httplib produces itself (unparsable request, body over the limit,
// URI too long) get the same JSON body as ours.
void describeLibraryError(httplib::Response& res, qint64 maxRequestBytes)
{
    switch (res.status) {
    case 413:
        setError(res, 413, SvcInvalidRequest, QStringLiteral("request body larger than %1 bytes").arg(maxRequestBytes));
        break;
    case 404:
        setError(res, 404, SvcInvalidMethod, QStringLiteral("no such interface or method"));
        break;
    case 414:
    case 431:
    case 400:
        setError(res, res.status, SvcInvalidRequest, QStringLiteral("malformed request"));
        break;
    default:
        setError(res, res.status, SvcServerError, QStringLiteral("request failed with HTTP status %1").arg(res.status));
        break;
    }
}

QByteArray queryOf(const std::string& target)
{
    const size_t question = target.find('?');
    return question == std::string::npos ? QByteArray() : QByteArray::fromStdString(target.substr(question + 1));
}

// Names end up in log lines and answers; a line break or escape sequence in one is an attack.
bool hasControlCharacters(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            return true;
    }
    return false;
}

// The decoded path, NULs included (the QByteArray overload of fromUtf8 would stop at one).
QString pathOf(const httplib::Request& req)
{
    return QString::fromUtf8(req.path.data(), static_cast<int>(req.path.size()));
}

void refuseGet(httplib::Response& res, const QString& message)
{
    res.set_header("Allow", "POST");
    setError(res, 405, SvcInvalidRequest, message);
}

} // namespace

HttpServiceTransport::HttpServiceTransport(QObject* parent)
    : QObject(parent)
{
    mClock.start();
}

HttpServiceTransport::~HttpServiceTransport()
{
    stop();
}

void HttpServiceTransport::addServer(const QString& interface, ServiceInterface* server)
{
    if (mHttp) {
        Logger::logAssert("!mHttp", QStringLiteral("servers must be added before the transport starts"), __FILE__,
                          __LINE__);
        return;
    }
    Server& entry = mServers[interface];
    entry.object = server;
    entry.metaObject = server ? server->metaObject() : nullptr;
    entry.statistics = std::make_shared<RequestStatistics>();
}

QByteArray HttpServiceTransport::errorBody(int code, const QString& message)
{
    QJsonObject object;
    object.insert(QStringLiteral("error"), code);
    object.insert(QStringLiteral("message"), message);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray HttpServiceTransport::ignoredArgumentsHeader(const QStringList& names)
{
    QByteArray header;
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray encoded = QUrl::toPercentEncoding(names.at(i));
        if (header.size() + encoded.size() + 2 > kMaxIgnoredHeaderLength) {
            header += (header.isEmpty() ? "" : ", ") + QByteArray("+") + QByteArray::number(names.size() - i) + " more";
            break;
        }
        if (!header.isEmpty())
            header += ", ";
        header += encoded;
    }
    return header;
}

bool HttpServiceTransport::start(const QString& address, int port, qint64 maxRequestBytes)
{
    if (mHttp) {
        Logger::logAssert("!mHttp", QStringLiteral("the transport is already started"), __FILE__, __LINE__);
        return false;
    }
    mMaxRequestBytes = maxRequestBytes > 0 ? maxRequestBytes : 0;
    mHttp = std::make_unique<HttpRequestServer>();
    mHttp->set_keep_alive_timeout(kKeepAliveSeconds);
    mHttp->set_keep_alive_max_count(kMaxRequestsPerConnection);
    mHttp->set_payload_max_length(static_cast<size_t>(mMaxRequestBytes));
    installHandlers();

    HttpConnectionGate::Limits limits;
    limits.maxBodyBytes = static_cast<size_t>(mMaxRequestBytes);
    limits.perAddress = kMaxConnectionsPerAddress;
    limits.total = kMaxConnections;
    limits.requestDeadline = std::chrono::milliseconds(kRequestDeadlineMs);
    limits.keepAlive = std::chrono::seconds(kKeepAliveSeconds);
    const qint64 limit = mMaxRequestBytes;
    mGate = std::make_unique<HttpConnectionGate>(
        limits,
        [this](std::unique_ptr<HttpConnection> connection) {
            auto taken = std::make_shared<std::unique_ptr<HttpConnection>>(std::move(connection));
            mWorkers->enqueue([this, taken] { serveConnection(std::move(*taken)); });
        },
        [limit](int status) {
            httplib::Response res;
            res.status = status;
            if (status == 503)
                setError(res, 503, SvcTransportError, QStringLiteral("too many connections from this address"));
            else
                describeLibraryError(res, limit);
            return res.body;
        });
    std::string reason;
    if (!mGate->listen(address.toStdString(), port, &reason)) {
        Logger::log(
            this,
            QStringLiteral("cannot listen on %1:%2: %3").arg(address).arg(port).arg(QString::fromStdString(reason)),
            LogLevel::Error);
        mGate.reset();
        mHttp.reset();
        mPort = 0;
        return false;
    }
    mPort = mGate->port();
    mAddress = address;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mStopping = false;
    }
    std::string noThread;
    mWorkers = WorkerPool::start(kWorkerThreads, &noThread);
    if (!mWorkers || !mGate->start(&noThread)) {
        Logger::log(this,
                    QStringLiteral("cannot start the HTTP service transport's threads: %1")
                        .arg(QString::fromLocal8Bit(noThread.c_str())),
                    LogLevel::Error);
        mWorkers.reset();
        mGate.reset();
        mHttp.reset();
        mPort = 0;
        return false;
    }
    Logger::log(this, QStringLiteral("HTTP service transport listening on %1:%2").arg(address).arg(mPort),
                LogLevel::Info);
    return true;
}

void HttpServiceTransport::serveConnection(std::unique_ptr<HttpConnection> connection)
{
    connection->countAnswer();
    const bool keepOpen = mHttp->serveRequest(*connection, connection->answered() >= kMaxRequestsPerConnection);
    mGate->finished(std::move(connection), keepOpen);
}

bool HttpServiceTransport::takesArguments(const QMetaObject* metaObject, const QString& method)
{
    if (!metaObject)
        return false;
    const QByteArray name = method.toUtf8();
    for (int i = 0; i < metaObject->methodCount(); ++i) {
        const QMetaMethod candidate = metaObject->method(i);
        if (candidate.name() != name)
            continue;
        for (const QByteArray& type : candidate.parameterTypes()) {
            if (type != "ServiceCallContext*")
                return true;
        }
    }
    return false;
}

void HttpServiceTransport::installHandlers()
{
    httplib::Server& http = *mHttp;
    const auto serve = [this](const httplib::Request& req, httplib::Response& res, const std::string& body) {
        if (req.method == "HEAD") {
            setError(res, 405, SvcInvalidRequest, QStringLiteral("use POST or GET"));
            return;
        }
        const QByteArray path = QByteArray::fromStdString(req.path);
        if (!ServiceArguments::isValidUtf8(path)) {
            setError(res, 400, SvcInvalidRequest, QStringLiteral("the path is not valid UTF-8"));
            return;
        }
        const QStringList parts = pathOf(req).split(QLatin1Char('/'));
        if (parts.size() != 3 || !parts.at(0).isEmpty() || parts.at(1).isEmpty() || parts.at(2).isEmpty()) {
            setError(res, 404, SvcInvalidMethod,
                     QStringLiteral("no such interface or method; use /<interface>/<method>"));
            return;
        }
        const auto server = mServers.constFind(parts.at(1));
        if (server == mServers.constEnd()) {
            setError(res, 404, SvcInvalidMethod, QStringLiteral("unknown interface %1").arg(echoed(parts.at(1))));
            return;
        }
        if (req.method == "GET" && takesArguments(server->metaObject, parts.at(2))) {
            refuseGet(res, QStringLiteral("%1 takes arguments; use POST").arg(echoed(parts.at(2))));
            return;
        }

        auto call = std::make_shared<PendingServiceCall>();
        call->interface = parts.at(1);
        call->method = parts.at(2);
        QString error;
        if (!ServiceArguments::parse(QByteArray::fromStdString(req.get_header_value("Content-Type")),
                                     QByteArray::fromStdString(body), queryOf(req.target), &call->arguments, &error)) {
            setError(res, 400, SvcInvalidRequest, error);
            return;
        }

        std::future<ServiceAnswer> future = call->promise.get_future();
        enqueue(call);
        const ServiceAnswer answer = future.get();
        res.status = answer.status;
        res.set_content(answer.body.constData(), static_cast<size_t>(answer.body.size()), answer.contentType.c_str());
        if (answer.hasIgnored)
            res.set_header("X-Ignored-Arguments", answer.ignored.toStdString());
        for (const auto& header : answer.headers)
            res.set_header(header.first.toStdString(), header.second.toStdString());
    };

    // Runs before the body is read and before the routing's std::regex sees the path.
    http.set_pre_routing_handler([serve](const httplib::Request& req, httplib::Response& res) {
        const bool hasBody = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
        if (req.path.size() > kMaxPathLength) {
            setError(res, 404, SvcInvalidMethod, QStringLiteral("no such interface or method"));
        } else if (hasControlCharacters(pathOf(req))) {
            setError(res, 400, SvcInvalidRequest,
                     QStringLiteral("the interface or method name contains control characters"));
        } else if (req.method != "GET" && req.method != "POST" && req.method != "HEAD") {
            res.set_header("Allow", "GET, POST");
            setError(res, 405, SvcInvalidRequest, QStringLiteral("use POST or GET"));
        } else if (req.method == "GET"
                   && (req.has_header("Transfer-Encoding") || req.get_header_value<uint64_t>("Content-Length") > 0
                       || !queryOf(req.target).isEmpty())) {
            refuseGet(res, QStringLiteral("GET carries no arguments; use POST"));
        } else if (req.method == "POST" && !hasBody) {
            // A request without Content-Length has no body; the library would wait for one.
            serve(req, res, std::string());
            return httplib::Server::HandlerResponse::Handled;
        } else {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        // The body is left unread: the connection cannot carry another request.
        if (hasBody)
            res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });
    // The body is read here rather than by the library, which would parse (and limit to 8 KiB)
    // form bodies itself; the request size limit still applies while reading.
    const size_t limit = static_cast<size_t>(mMaxRequestBytes);
    http.Post(".*",
              [serve, limit](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
                  std::string body;
                  bool tooLarge = false;
                  const bool complete = read([&](const char* data, size_t length) {
                      // The library checks a declared Content-Length, not a chunked body.
                      tooLarge = body.size() + length > limit;
                      if (!tooLarge)
                          body.append(data, length);
                      return !tooLarge;
                  });
                  if (tooLarge || !complete) {
                      res.status = tooLarge ? 413 : (res.status >= 400 ? res.status : 400);
                      res.set_header("Connection", "close");
                      return; // the error handler describes it
                  }
                  serve(req, res, body);
              });
    // Answered here on the worker from published state, never queued behind a request.
    http.Get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            QJsonDocument(HealthRegistry::instance()->report()).toJson(QJsonDocument::Compact).toStdString(),
            "application/json");
    });
    // The catch-all routes to the server objects; routes of the framework's own (a fixed path
    // answered on the worker) are registered before it, as the first match wins.
    http.Get(".*", [serve](const httplib::Request& req, httplib::Response& res) { serve(req, res, req.body); });

    const qint64 maxRequestBytes = mMaxRequestBytes;
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([maxRequestBytes](const httplib::Request&, httplib::Response& res) {
            if (res.body.empty()) {
                describeLibraryError(res, maxRequestBytes);
                // The library gave up on the request; what follows it on the connection is not
                // a request boundary it can trust.
                res.set_header("Connection", "close");
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        setError(res, 500, SvcServerError, QStringLiteral("internal error"));
    });
}

void HttpServiceTransport::enqueue(const std::shared_ptr<PendingServiceCall>& call)
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (mStopping) {
        ServiceAnswer answer;
        answer.status = 503;
        answer.body = errorBody(SvcTransportError, QStringLiteral("the service is shutting down"));
        call->promise.set_value(answer);
        return;
    }
    mQueue.push_back(call);
    if (!mDrainPosted) {
        mDrainPosted = true;
        QCoreApplication::postEvent(this, new QEvent(kDrainEvent));
    }
}

void HttpServiceTransport::customEvent(QEvent* event)
{
    if (event->type() != kDrainEvent) {
        QObject::customEvent(event);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mDrainPosted = false;
    }
    deliverNext();
}

void HttpServiceTransport::deliverNext()
{
    // A handler that spins a nested event loop must not get the next request meanwhile:
    // the delivery in progress picks the queue up again when it returns.
    if (mDelivering)
        return;
    std::shared_ptr<PendingServiceCall> call;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        if (mQueue.empty())
            return;
        call = std::move(mQueue.front());
        mQueue.pop_front();
    }
    deliver(call);
    // One request per event, so timers and other events of this thread get their turn.
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (!mQueue.empty() && !mDrainPosted && !mStopping) {
        mDrainPosted = true;
        QCoreApplication::postEvent(this, new QEvent(kDrainEvent));
    }
}

void HttpServiceTransport::deliver(const std::shared_ptr<PendingServiceCall>& call)
{
    const auto found = mServers.constFind(call->interface);
    ServiceInterface* server = found != mServers.constEnd() ? found->object.data() : nullptr;
    if (!server) {
        ServiceAnswer answer;
        answer.status = 404;
        answer.body = errorBody(SvcInvalidMethod, QStringLiteral("unknown interface %1").arg(echoed(call->interface)));
        call->promise.set_value(answer);
        return;
    }

    auto* ctx = new ServiceCallContext(ServiceContextServer, this);
    ctx->initCall(server->serviceName(), call->method, false, false, nullptr);
    ctx->arguments() = call->arguments;
    ctx->setRequestStatistics(found->statistics->snapshot(mClock.elapsed()));
    const qint64 startedNs = mClock.nsecsElapsed();
    ctx->setCompletion([this, call, startedNs](ServiceCallContext* done) { complete(call, done, startedNs); });

    QPointer<ServiceCallContext> guard(ctx);
    mDelivering = true;
    server->processRequest(ctx);
    mDelivering = false;

    if (!guard) {
        Logger::logAssert("guard", QStringLiteral("a service deleted the context of %1").arg(echoed(call->method)),
                          __FILE__, __LINE__);
        ServiceAnswer answer;
        answer.body = errorBody(SvcServerError, defaultMessage(SvcServerError, call->method));
        call->promise.set_value(answer);
        return;
    }
    if (ctx->isComplete())
        return;
    if (ctx->isDeferredResponse() && !ctx->hasError()) {
        mDeferred.insert(ctx, call);
        return;
    }
    if (!ctx->hasError())
        ctx->setError(SvcServerError, QStringLiteral("the service gave no answer to %1").arg(echoed(call->method)));
    ctx->resultReady();
}

void HttpServiceTransport::complete(const std::shared_ptr<PendingServiceCall>& call, ServiceCallContext* ctx,
                                    qint64 startedNs)
{
    const auto found = mServers.constFind(call->interface);
    if (found != mServers.constEnd())
        found->statistics->record(static_cast<double>(mClock.nsecsElapsed() - startedNs) / 1e6);

    ServiceAnswer answer;
    if (ctx->hasError()) {
        answer.status = httpStatusFor(ctx->error());
        const QString message = ctx->errorMessage().isEmpty() ? defaultMessage(ctx->error(), call->method)
                                                              : ctx->errorMessage();
        answer.body = errorBody(ctx->error(), message);
    } else {
        answer.status = 200;
        answer.body = ctx->resultData();
        const QString type = ctx->resultContentType();
        answer.contentType = !type.isEmpty() ? type.toStdString()
                                             : (answer.body.isEmpty() ? "text/plain" : "application/octet-stream");
    }
    if (ctx->ignoredArgsSet()) {
        answer.hasIgnored = true;
        answer.ignored = ignoredArgumentsHeader(ctx->ignoredArgs());
    }
    answer.headers = ctx->resultHeaders();
    mDeferred.remove(ctx);
    call->promise.set_value(answer);
    ctx->deleteLater();
}

void HttpServiceTransport::stop()
{
    // No new connection or request from here on.
    if (mGate)
        mGate->stop();
    std::deque<std::shared_ptr<PendingServiceCall>> waiting;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mStopping = true;
        waiting.swap(mQueue);
    }
    ServiceAnswer shuttingDown;
    shuttingDown.status = 503;
    shuttingDown.body = errorBody(SvcTransportError, QStringLiteral("the service is shutting down"));
    for (const auto& call : waiting)
        call->promise.set_value(shuttingDown);
    for (auto it = mDeferred.begin(); it != mDeferred.end(); ++it) {
        it.key()->setCompletion(nullptr);
        it.value()->promise.set_value(shuttingDown);
    }
    mDeferred.clear();

    // The workers answer what they still hold (503 from here on) and hand their connections
    // back to the stopped gate, which closes them.
    if (mWorkers)
        mWorkers->shutdown();
    mWorkers.reset();
    mGate.reset();
    mHttp.reset();
}

bool HttpServiceTransport::isRunning() const
{
    return mGate && mGate->isRunning();
}

int HttpServiceTransport::openConnections() const
{
    return mGate ? mGate->openConnections() : 0;
}

int HttpServiceTransport::queuedCount() const
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return static_cast<int>(mQueue.size());
}

RequestStatisticsSnapshot HttpServiceTransport::statistics(const QString& interface) const
{
    const auto found = mServers.constFind(interface);
    if (found == mServers.constEnd())
        return RequestStatisticsSnapshot();
    return found->statistics->snapshot(mClock.elapsed());
}
