#include "HttpServiceTransport.h"

#include "HealthRegistry.h"
#include "LogLevel.h"
#include "Logger.h"
#include "ServiceArguments.h"
#include "ServiceCallContext.h"
#include "ServiceInterface.h"
#include "SignalHandlers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QUrl>

struct PendingServiceCall
{
    HttpConnectionGate::ConnectionId id = 0;
    QString interface;
    QString method;
    QVariantMap arguments;
    size_t bytes = 0; // what it holds, roughly, for the queue's bound
};

namespace {

const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Paths are /<interface>/<method>; anything much longer is not ours.
constexpr size_t kMaxPathLength = 512;
constexpr int kMaxEchoedName = 100;
constexpr int kMaxIgnoredHeaderLength = 2048;
// A queued call's own objects besides the request's bytes (context, strings, map nodes).
constexpr size_t kCallOverheadBytes = 1024;
constexpr const char* kRetryAfterSeconds = "1";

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

HttpResponse errorResponse(int status, SvcError code, const QString& message)
{
    return HttpResponse(status, "application/json", HttpServiceTransport::errorBody(code, message).toStdString());
}

HttpResponse methodNotAllowed(const char* allow, const QString& message)
{
    HttpResponse response = errorResponse(405, SvcInvalidRequest, message);
    response.addHeader("Allow", allow);
    return response;
}

HttpResponse shuttingDown()
{
    return errorResponse(503, SvcTransportError, QStringLiteral("the service is shutting down"));
}

// The gate's own answers: the parser's refusals, deadlines, evictions.
HttpResponse refusal(int status, const std::string& reason)
{
    const SvcError code = status == 503 ? SvcTransportError : SvcInvalidRequest;
    return errorResponse(status, code, QString::fromStdString(reason));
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

// Whether the server object declares `method` with arguments besides the call context.
bool takesArguments(const QMetaObject* metaObject, const QString& method)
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

size_t bytesOf(const HttpRequest& request)
{
    size_t bytes = kCallOverheadBytes + request.target.size() + 2 * request.body.size();
    for (const auto& field : request.headers)
        bytes += field.first.size() + field.second.size();
    return bytes;
}

} // namespace

HttpServiceTransport::HttpServiceTransport(QObject* parent)
    : QObject(parent)
    , mQueueFullLog(this)
{
    mClock.start();
}

HttpServiceTransport::~HttpServiceTransport()
{
    stop();
}

void HttpServiceTransport::addServer(const QString& interface, ServiceInterface* server)
{
    if (mGate) {
        Logger::logAssert("!mGate", QStringLiteral("servers must be added before the transport starts"), __FILE__,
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
    if (mGate)
        return true;
    HttpConnectionGate::Limits limits;
    limits.maxBodyBytes = static_cast<size_t>(std::max<qint64>(0, maxRequestBytes));
    limits.perAddress = kMaxConnectionsPerAddress;
    limits.total = kMaxConnections;
    limits.requestDeadline = std::chrono::milliseconds(kRequestDeadlineMs);
    mGate = std::make_unique<HttpConnectionGate>(
        limits, [this](HttpConnectionGate::ConnectionId id, HttpRequest request) { onRequest(id, std::move(request)); },
        refusal);
    std::string reason;
    if (!mGate->listen(address.toStdString(), port, &reason)) {
        Logger::log(
            this,
            QStringLiteral("cannot listen on %1:%2: %3").arg(address).arg(port).arg(QString::fromStdString(reason)),
            LogLevel::Error);
        mGate.reset();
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
    if (!mGate->start(&noThread)) {
        Logger::log(this,
                    QStringLiteral("cannot start the HTTP service transport's thread: %1")
                        .arg(QString::fromLocal8Bit(noThread.c_str())),
                    LogLevel::Error);
        mGate.reset();
        mPort = 0;
        return false;
    }
    Logger::log(this, QStringLiteral("HTTP service transport listening on %1:%2").arg(address).arg(mPort),
                LogLevel::Info);
    return true;
}

void HttpServiceTransport::onRequest(HttpConnectionGate::ConnectionId id, HttpRequest request)
{
    auto call = std::make_unique<PendingServiceCall>();
    HttpResponse answer;
    if (!route(request, call.get(), &answer)) {
        mGate->answer(id, std::move(answer));
        return;
    }
    call->id = id;
    call->bytes = bytesOf(request);
    enqueue(std::move(call));
}

bool HttpServiceTransport::route(const HttpRequest& request, PendingServiceCall* call, HttpResponse* answer) const
{
    const bool get = request.method == "GET";
    if (!get && request.method != "POST") {
        *answer = methodNotAllowed("GET, POST", QStringLiteral("use POST or GET"));
        return false;
    }
    const std::string rawPath = request.path();
    const QByteArray path = QByteArray::fromPercentEncoding(QByteArray::fromStdString(rawPath));
    if (rawPath.size() > kMaxPathLength) {
        *answer = errorResponse(404, SvcInvalidMethod, QStringLiteral("no such interface or method"));
    } else if (!ServiceArguments::isValidUtf8(path)) {
        *answer = errorResponse(400, SvcInvalidRequest, QStringLiteral("the path is not valid UTF-8"));
    } else if (hasControlCharacters(QString::fromUtf8(path.constData(), path.size()))) {
        *answer = errorResponse(400, SvcInvalidRequest,
                                QStringLiteral("the interface or method name contains control characters"));
    } else if (get && path == "/health") {
        // From published state, never queued behind a call.
        *answer = HttpResponse(
            200, "application/json",
            QJsonDocument(HealthRegistry::instance()->report()).toJson(QJsonDocument::Compact).toStdString());
    } else if (get
               && (!request.body.empty() || !request.header("transfer-encoding").empty() || !request.query().empty())) {
        *answer = methodNotAllowed("POST", QStringLiteral("GET carries no arguments; use POST"));
    } else {
        return routeTarget(request, call, answer);
    }
    return false;
}

bool HttpServiceTransport::routeTarget(const HttpRequest& request, PendingServiceCall* call, HttpResponse* answer) const
{
    const QByteArray path = QByteArray::fromPercentEncoding(QByteArray::fromStdString(request.path()));
    const QStringList parts = QString::fromUtf8(path.constData(), path.size()).split(QLatin1Char('/'));
    if (parts.size() != 3 || !parts.at(0).isEmpty() || parts.at(1).isEmpty() || parts.at(2).isEmpty()) {
        *answer = errorResponse(404, SvcInvalidMethod,
                                QStringLiteral("no such interface or method; use /<interface>/<method>"));
        return false;
    }
    const auto server = mServers.constFind(parts.at(1));
    if (server == mServers.constEnd()) {
        *answer = errorResponse(404, SvcInvalidMethod, QStringLiteral("unknown interface %1").arg(echoed(parts.at(1))));
        return false;
    }
    if (request.method == "GET" && takesArguments(server->metaObject, parts.at(2))) {
        *answer = methodNotAllowed("POST", QStringLiteral("%1 takes arguments; use POST").arg(echoed(parts.at(2))));
        return false;
    }
    QString error;
    if (!ServiceArguments::parse(QByteArray::fromStdString(request.header("content-type")),
                                 QByteArray::fromStdString(request.body), QByteArray::fromStdString(request.query()),
                                 &call->arguments, &error)) {
        *answer = errorResponse(400, SvcInvalidRequest, error);
        return false;
    }
    call->interface = parts.at(1);
    call->method = parts.at(2);
    return true;
}

void HttpServiceTransport::enqueue(std::unique_ptr<PendingServiceCall> call)
{
    size_t queued = 0;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        if (mStopping || terminationRequested()) {
            mGate->answer(call->id, shuttingDown());
            return;
        }
        queued = mQueue.size();
        if (queued < static_cast<size_t>(kMaxQueuedRequests) && mQueuedBytes + call->bytes <= kMaxQueuedBytes) {
            mQueuedBytes += call->bytes;
            mQueue.push_back(std::move(call));
            if (!mDrainPosted) {
                mDrainPosted = true;
                QCoreApplication::postEvent(this, new QEvent(kDrainEvent));
            }
            return;
        }
    }
    mQueueFullLog.log(QStringLiteral("WARN"),
                      QStringLiteral("request queue full (%1 requests): answered 503").arg(queued), QString(),
                      mClock.elapsed());
    mQueueFullLog.flush(mClock.elapsed());
    HttpResponse busy = errorResponse(503, SvcTransportError, QStringLiteral("too many requests queued; retry later"));
    busy.addHeader("Retry-After", kRetryAfterSeconds);
    mGate->answer(call->id, std::move(busy));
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
    // the delivery in progress picks the queue up again when it returns. Once the process is
    // told to end, nothing more is started: stop() answers what waits.
    if (mDelivering || terminationRequested())
        return;
    std::unique_ptr<PendingServiceCall> call;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        if (mQueue.empty())
            return;
        call = std::move(mQueue.front());
        mQueue.pop_front();
        mQueuedBytes -= call->bytes;
    }
    deliver(std::move(call));
    // One request per event, so timers and other events of this thread get their turn.
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (!mQueue.empty() && !mDrainPosted && !mStopping) {
        mDrainPosted = true;
        QCoreApplication::postEvent(this, new QEvent(kDrainEvent));
    }
}

void HttpServiceTransport::deliver(std::unique_ptr<PendingServiceCall> taken)
{
    const std::shared_ptr<PendingServiceCall> call(std::move(taken));
    const auto found = mServers.constFind(call->interface);
    ServiceInterface* server = found != mServers.constEnd() ? found->object.data() : nullptr;
    if (!server) {
        mGate->answer(call->id,
                      errorResponse(404, SvcInvalidMethod,
                                    QStringLiteral("unknown interface %1").arg(echoed(call->interface))));
        return;
    }

    auto* ctx = new ServiceCallContext(ServiceContextServer, this);
    ctx->initCall(server->serviceName(), call->method, false, false, nullptr);
    ctx->arguments() = call->arguments;
    ctx->setRequestStatistics(found->statistics->snapshot(mClock.elapsed()));
    const qint64 startedNs = mClock.nsecsElapsed();
    ctx->setCompletion([this, call, startedNs](ServiceCallContext* done) { complete(*call, done, startedNs); });

    QPointer<ServiceCallContext> guard(ctx);
    mDelivering = true;
    server->processRequest(ctx);
    mDelivering = false;

    if (!guard) {
        Logger::logAssert("guard", QStringLiteral("a service deleted the context of %1").arg(echoed(call->method)),
                          __FILE__, __LINE__);
        mGate->answer(call->id, errorResponse(500, SvcServerError, defaultMessage(SvcServerError, call->method)));
        return;
    }
    if (ctx->isComplete())
        return;
    if (ctx->isDeferredResponse() && !ctx->hasError()) {
        mDeferred.insert(ctx, call->id);
        return;
    }
    if (!ctx->hasError())
        ctx->setError(SvcServerError, QStringLiteral("the service gave no answer to %1").arg(echoed(call->method)));
    ctx->resultReady();
}

HttpResponse HttpServiceTransport::answerOf(const PendingServiceCall& call, const ServiceCallContext* ctx) const
{
    HttpResponse answer;
    if (ctx->hasError()) {
        const QString message = ctx->errorMessage().isEmpty() ? defaultMessage(ctx->error(), call.method)
                                                              : ctx->errorMessage();
        answer = errorResponse(httpStatusFor(ctx->error()), ctx->error(), message);
    } else {
        const QString type = ctx->resultContentType();
        answer = HttpResponse(200,
                              !type.isEmpty()
                                  ? type.toStdString()
                                  : (ctx->resultData().isEmpty() ? "text/plain" : "application/octet-stream"),
                              ctx->resultData().toStdString());
    }
    if (ctx->ignoredArgsSet())
        answer.addHeader("X-Ignored-Arguments", ignoredArgumentsHeader(ctx->ignoredArgs()).toStdString());
    for (const auto& field : ctx->resultHeaders()) {
        if (!answer.addHeader(field.first.toStdString(), field.second.toStdString()))
            Logger::logAssert("addHeader",
                              QStringLiteral("a result header of %1 cannot be written as it is")
                                  .arg(echoed(call.method)),
                              __FILE__, __LINE__);
    }
    return answer;
}

void HttpServiceTransport::complete(const PendingServiceCall& call, ServiceCallContext* ctx, qint64 startedNs)
{
    const auto found = mServers.constFind(call.interface);
    if (found != mServers.constEnd())
        found->statistics->record(static_cast<double>(mClock.nsecsElapsed() - startedNs) / 1e6);
    mDeferred.remove(ctx);
    if (mGate)
        mGate->answer(call.id, answerOf(call, ctx));
    ctx->deleteLater();
}

void HttpServiceTransport::stop()
{
    if (!mGate)
        return;
    std::deque<std::unique_ptr<PendingServiceCall>> waiting;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mStopping = true;
        waiting.swap(mQueue);
        mQueuedBytes = 0;
    }
    for (const auto& call : waiting)
        mGate->answer(call->id, shuttingDown());
    for (auto it = mDeferred.begin(); it != mDeferred.end(); ++it) {
        it.key()->setCompletion(nullptr);
        mGate->answer(it.value(), shuttingDown());
    }
    mDeferred.clear();
    // The gate writes these answers before it closes the connections.
    mGate->stop();
    mGate.reset();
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
