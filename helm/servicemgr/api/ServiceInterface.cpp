#include "ServiceInterface.h"

#include "HttpServiceClient.h"
#include "LogLevel.h"
#include "LogStream.h"
#include "Logger.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QPointer>

ServiceInterface::ServiceInterface(const QString& service, const QString& interface, ServiceInstanceType type,
                                   QObject* parent)
    : QObject(parent)
    , mService(service)
    , mInterface(interface)
    , mType(type)
{
}

ServiceInterface::~ServiceInterface() = default;

void ServiceInterface::processRequest(ServiceCallContext* ctx)
{
    LogStream(this, LogLevel::Error) << "Invalid method name" << ctx->methodName();
    ctx->setError(SvcInvalidMethod);
}

void ServiceInterface::processResponse(ServiceCallContext* ctx)
{
    LogStream(this, LogLevel::Error) << "Invalid method name" << ctx->methodName();
}

int ServiceInterface::timeout(QString)
{
    return 10000;
}

int ServiceInterface::netStatsCategory(const QString&)
{
    return 0;
}

bool ServiceInterface::methodExists(QString)
{
    return false;
}

QString ServiceInterface::serviceStatusInfo()
{
    return QStringLiteral("ok");
}

void ServiceInterface::ServiceStatus(ServiceCallContext* ctx)
{
    ctx->setError(SvcNotImplemented);
    ctx->resultReady();
}

void ServiceInterface::execute(ServiceCallContext* ctx)
{
    if (!ctx) {
        Logger::logAssert("ctx != NULL", QStringLiteral("execute() needs a context"), __FILE__, __LINE__);
        return;
    }
    ctx->setInUse(true);
    if (mType == ServiceTypeProxy) {
        HttpServiceClient::send(this, ctx);
        return;
    }
    if (!ctx->isAsyncRequest()) {
        processRequest(ctx);
        return;
    }
    QPointer<ServiceCallContext> guarded(ctx);
    QMetaObject::invokeMethod(
        this,
        [this, guarded] {
            if (guarded)
                processRequest(guarded);
        },
        Qt::QueuedConnection);
}

bool ServiceInterface::connectCompletedSignals(QObject* receiver, const char** signatures)
{
    if (!receiver || !signatures) {
        Logger::logAssert("receiver && signatures", QStringLiteral("connectCompletedSignals needs a receiver"),
                          __FILE__, __LINE__);
        return false;
    }
    bool all = true;
    for (const char** signature = signatures; *signature; ++signature) {
        const QByteArray normalized = QMetaObject::normalizedSignature(*signature);
        const int signalIndex = metaObject()->indexOfSignal(normalized.constData());
        const int targetIndex = receiver->metaObject()->indexOfMethod(normalized.constData());
        if (signalIndex < 0 || targetIndex < 0) {
            LogStream(this, LogLevel::Warn) << "cannot connect completion signal" << normalized;
            all = false;
            continue;
        }
        if (!QObject::connect(this, metaObject()->method(signalIndex), receiver,
                              receiver->metaObject()->method(targetIndex)))
            all = false;
    }
    return all;
}
