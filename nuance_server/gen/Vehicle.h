#pragma once

#include "ServiceCallContext.h"
#include "ServiceInterface.h"

// Completion signals of the vehicle service: none, only the end marker.
extern const char* Vehicle_signals[];

// Skeleton of the "VehicleService" service (interface "Vehicle"), of which this process uses
// nothing but the status method. Not registered: the process never creates one.
class Vehicle : public ServiceInterface
{
    Q_OBJECT

public:
    explicit Vehicle(ServiceInstanceType type);
    ~Vehicle() override;

    static Vehicle* server();
    static Vehicle* proxy();

    void processRequest(ServiceCallContext* ctx) override;
    void processResponse(ServiceCallContext* ctx) override;
    int timeout(QString method) override;
    int netStatsCategory(const QString& method) override;
    bool methodExists(QString method) override;
    void ServiceStatus(ServiceCallContext* ctx) override;

    using ServiceInterface::connectCompletedSignals;
    bool connectCompletedSignals(QObject* receiver);
};
