#include "SayClient.h"

#include "ServiceCallContext.h"
#include "VizoroRaroze.h"

#include <QEventLoop>

SayClient::SayClient(VizoroRaroze* proxy)
    : mProxy(proxy)
{
}

bool SayClient::succeeded(const ServiceCallContext& ctx, QString* error)
{
    if (!ctx.hasError())
        return true;
    *error = ctx.errorMessage().isEmpty() ? QStringLiteral("the service answered error %1").arg(ctx.error())
                                          : QStringLiteral("%1 (error %2)").arg(ctx.errorMessage()).arg(ctx.error());
    return false;
}

bool SayClient::sayText(const QString& text, QString* error)
{
    ServiceCallContext ctx(ServiceContextLocal);
    mProxy->sayText(text, &ctx);
    return succeeded(ctx, error);
}

bool SayClient::asyncSayText(const QString& text, QString* error)
{
    if (!mProxy->connectCompletedSignals(this)) {
        *error = QStringLiteral("cannot connect to the completion signal");
        return false;
    }
    mProxy->asyncSayText(text);
    QEventLoop loop;
    mLoop = &loop;
    if (!mDone)
        loop.exec();
    mLoop = nullptr;
    *error = mError;
    return mOk;
}

void SayClient::sayTextCompleted(ServiceCallContext* ctx)
{
    mDone = true;
    mOk = succeeded(*ctx, &mError);
    if (mLoop)
        mLoop->quit();
}
