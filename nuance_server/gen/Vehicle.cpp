#include "Vehicle.h"

#include "LogLevel.h"
#include "LogStream.h"
#include "ServiceManager.h"
#include "ServiceStatusText.h"

const char* Vehicle_signals[] = {nullptr};

Vehicle::Vehicle(ServiceInstanceType type)
    : ServiceInterface(QStringLiteral("VehicleService"), QStringLiteral("Vehicle"), type)
{
}

Vehicle::~Vehicle() = default;

Vehicle* Vehicle::server()
{
    return qobject_cast<Vehicle*>(
        ServiceManager::instance()->findServer(QStringLiteral("VehicleService"), QStringLiteral("Vehicle")));
}

Vehicle* Vehicle::proxy()
{
    if (Vehicle* local = server())
        return local;
    return new Vehicle(ServiceTypeProxy);
}

void Vehicle::processRequest(ServiceCallContext* ctx)
{
    if (ctx->methodName() == QLatin1String("ServiceStatus")) {
        ServiceStatus(ctx);
        return;
    }
    LogStream(this, LogLevel::Error) << "Invalid method name" << ctx->methodName();
    ctx->setError(SvcInvalidMethod);
}

void Vehicle::processResponse(ServiceCallContext* ctx)
{
    LogStream(this, LogLevel::Error) << "Invalid method name" << ctx->methodName();
}

int Vehicle::timeout(QString)
{
    return 1000;
}

int Vehicle::netStatsCategory(const QString&)
{
    return 0;
}

bool Vehicle::methodExists(QString method)
{
    return method == QLatin1String("ServiceStatus");
}

void Vehicle::ServiceStatus(ServiceCallContext* ctx)
{
    ctx->setResultData(ServiceStatusText::format(ctx->requestStatistics(), serviceStatusInfo()).toUtf8());
    ctx->setResultContentType(QStringLiteral("application/json"));
    ctx->resultReady();
}

bool Vehicle::connectCompletedSignals(QObject* receiver)
{
    return ServiceInterface::connectCompletedSignals(receiver, Vehicle_signals);
}
