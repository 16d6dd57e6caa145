#include "ProbeService.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

ProbeService::ProbeService()
    : ServiceInterface(QStringLiteral("Probe"), QStringLiteral("Probe"), ServiceTypeImplementation)
{
}

QStringList ProbeService::handled() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mHandled;
}

void ProbeService::note(ServiceCallContext* ctx)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHandled << ctx->argument(QStringLiteral("id")).toString();
}

void ProbeService::processRequest(ServiceCallContext* ctx)
{
    if (mDepth > 0)
        ++reentered;
    ++mDepth;
    const QString method = ctx->methodName();
    if (method == QLatin1String("echo")) {
        QStringList names = ctx->arguments().keys();
        ctx->setIgnoredArgs(names);
        ctx->addResultHeader("X-Probe", "echoed");
        ctx->addResultHeader("X-Forged", "a\r\nSet-Cookie: x");
        ctx->setResultData(QJsonDocument(QJsonObject::fromVariantMap(ctx->arguments())).toJson(QJsonDocument::Compact));
        ctx->setResultContentType(QStringLiteral("application/json"));
        ctx->resultReady();
    } else if (method == QLatin1String("record")) {
        note(ctx);
        ctx->resultReady();
    } else if (method == QLatin1String("hold")) {
        note(ctx);
        holding = true;
        QElapsedTimer clock;
        clock.start();
        while (!mRelease && clock.elapsed() < 30000)
            QThread::msleep(1);
        holding = false;
        mRelease = false;
        ctx->resultReady();
    } else if (method == QLatin1String("nested")) {
        note(ctx);
        holding = true;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
            if (mRelease)
                loop.quit();
        });
        poll.start(1);
        loop.exec();
        holding = false;
        mRelease = false;
        ctx->resultReady();
    } else if (method == QLatin1String("deferred")) {
        ctx->setDeferredResponse(true);
        QTimer::singleShot(20, ctx, [ctx] {
            ctx->setResultData("late");
            ctx->resultReady();
        });
    } else if (method == QLatin1String("greet")) {
        greet(ctx->argument(QStringLiteral("name")).toString(), ctx);
    } else if (method == QLatin1String("silent")) {
        // no answer
    } else if (method == QLatin1String("notimpl")) {
        ctx->setError(SvcNotImplemented);
        ctx->addResultHeader("X-Probe", "refused");
        ctx->resultReady();
    } else if (method == QLatin1String("ServiceStatus")) {
        ServiceStatus(ctx);
    } else {
        ServiceInterface::processRequest(ctx);
    }
    --mDepth;
}

void ProbeService::ServiceStatus(ServiceCallContext* ctx)
{
    const RequestStatisticsSnapshot& s = ctx->requestStatistics();
    QJsonObject object;
    object.insert(QStringLiteral("uptime"), s.uptime);
    object.insert(QStringLiteral("requests"), s.requests);
    object.insert(QStringLiteral("avgtime"), static_cast<double>(s.avgtime));
    object.insert(QStringLiteral("maxtime"), s.maxtime);
    ctx->setResultData(QJsonDocument(object).toJson(QJsonDocument::Compact));
    ctx->setResultContentType(QStringLiteral("application/json"));
    ctx->resultReady();
}

void ProbeService::greet(const QString&, ServiceCallContext* ctx)
{
    note(ctx);
    ctx->resultReady();
}
