#include "VizoroRaroze.h"

#include "LogLevel.h"
#include "Logger.h"
#include "ServiceManager.h"
#include "ServiceStatusText.h"

#include <chrono>

const char* VizoroRaroze_signals[] = {"sayTextCompleted(ServiceCallContext*)", nullptr};

VizoroRaroze::VizoroRaroze(ServiceInstanceType type)
    : ServiceInterface(QStringLiteral("VizoroRaroze"), QStringLiteral("VizoroRaroze"), type)
{
}

VizoroRaroze::~VizoroRaroze() = default;

VizoroRaroze* VizoroRaroze::server()
{
    return qobject_cast<VizoroRaroze*>(
        ServiceManager::instance()->findServer(QStringLiteral("VizoroRaroze"), QStringLiteral("VizoroRaroze")));
}

VizoroRaroze* VizoroRaroze::proxy()
{
    if (VizoroRaroze* local = server())
        return local;
    return new VizoroRaroze(ServiceTypeProxy);
}

namespace {

long long monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void VizoroRaroze::processRequest(ServiceCallContext* ctx)
{
    // Counts of repeats due for their summary come out with the next request of any kind.
    mInvalidMethodLog.flush(monotonicMs());
    if (ctx->methodName() == QLatin1String("sayText")) {
        processSayTextRequest(ctx);
    } else if (ctx->methodName() == QLatin1String("ServiceStatus")) {
        ServiceStatus(ctx);
    } else {
        logInvalidMethod(ctx->methodName());
        ctx->setError(SvcInvalidMethod);
    }
}

void VizoroRaroze::logInvalidMethod(const QString& method)
{
    // The line as the log stream writes it, one space behind each item.
    mInvalidMethodLog.log(LogLevel::Error, QStringLiteral("Invalid method name ") + method + QLatin1Char(' '),
                          QString(), monotonicMs());
}

void VizoroRaroze::processSayTextRequest(ServiceCallContext* ctx)
{
    QStringList ignored = ctx->arguments().keys();
    ignored.removeOne(QStringLiteral("text"));
    // operator[] adds a missing "text" as an invalid value, which reads as the empty text.
    const QString text = ctx->arguments()[QStringLiteral("text")].toString();
    ctx->setIgnoredArgs(ignored);
    sayText(text, ctx);
    if (!ctx->isDeferredResponse())
        sendSayTextResponse(ctx);
}

void VizoroRaroze::sendSayTextResponse(ServiceCallContext* ctx)
{
    if (ctx->kind() == ServiceContextLocal)
        emit sayTextCompleted(ctx);
    else
        ctx->resultReady();
}

void VizoroRaroze::ServiceStatus(ServiceCallContext* ctx)
{
    ctx->setResultData(ServiceStatusText::format(ctx->requestStatistics(), serviceStatusInfo()).toUtf8());
    ctx->setResultContentType(QStringLiteral("application/json"));
    ctx->resultReady();
}

int VizoroRaroze::timeout(QString)
{
    return 10000;
}

int VizoroRaroze::netStatsCategory(const QString&)
{
    return 0;
}

bool VizoroRaroze::methodExists(QString method)
{
    return method == QLatin1String("sayText") || method == QLatin1String("ServiceStatus");
}

void VizoroRaroze::sayText(const QString& text, ServiceCallContext* ctx)
{
    if (!ctx) {
        Logger::logAssert("ctx != NULL", QStringLiteral("You must provide a context"), __FILE__, __LINE__);
        return;
    }
    if (ctx->isAsyncRequest() && ctx->isInUse())
        Logger::logAssert("!ctx->isAsyncRequest() || !ctx->isInUse()",
                          QStringLiteral("Do not reuse a context within a request"), __FILE__, __LINE__);
    if (ctx->kind() == ServiceContextServer) {
        ctx->setError(SvcNotImplemented);
        Logger::logAssert("false", QStringLiteral("You probably didn't implement this method with identical signature"),
                          __FILE__, __LINE__);
        return;
    }
    ctx->initCall(QStringLiteral("VizoroRaroze"), QStringLiteral("sayText"), false, false, nullptr);
    ctx->setArgument(QStringLiteral("text"), text);
    execute(ctx);
}

ServiceCallContext* VizoroRaroze::asyncSayText(const QString& text, void* userData, bool reserved)
{
    auto* ctx = new ServiceCallContext(ServiceContextLocal, this);
    ctx->initCall(QStringLiteral("VizoroRaroze"), QStringLiteral("sayText"), true, false, userData);
    ctx->setArgument(QStringLiteral("text"), text);
    if (reserved)
        ctx->setReservedFlag(true);
    execute(ctx);
    return ctx;
}

void VizoroRaroze::processResponse(ServiceCallContext* ctx)
{
    if (ctx->methodName() == QLatin1String("sayText"))
        processSayTextResponse(ctx);
    else
        logInvalidMethod(ctx->methodName());
}

void VizoroRaroze::processSayTextResponse(ServiceCallContext* ctx)
{
    if (!ctx->isAsyncRequest())
        return;
    emit sayTextCompleted(ctx);
    ctx->deleteLater();
}

bool VizoroRaroze::connectCompletedSignals(QObject* receiver)
{
    return ServiceInterface::connectCompletedSignals(receiver, VizoroRaroze_signals);
}
