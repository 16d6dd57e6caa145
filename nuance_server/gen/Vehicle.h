#pragma once

#include "ServiceCallContext.h"
#include "ServiceInterface.h"

// Completion signals of the vehicle service: none, only the end marker.
extern const char* Vehicle_signals[];

// Skeleton of the "VehicleService" service (interface "Vehicle"), of which this process uses
// the enumerations and the status method. Not registered: the process never creates one.
class Vehicle : public ServiceInterface
{
    Q_OBJECT

public:
    enum class NavigationMapRegion : qint32 {
        USCanada = 0,
        EU = 1,
        None = 2,
        CN = 3,
        AU = 4,
        JP = 5,
        TW = 6,
        KR = 7,
        ME = 8,
    };

    enum class CountryCode : qint32 {
        US = 21843,
        CA = 17217,
        DE = 17477,
        FR = 18002,
        IT = 18772,
        NL = 20044,
        AT = 16724,
        BE = 16965,
        DK = 17483,
        NO = 20047,
        CH = 17224,
        SE = 21317,
        UK = 21835,
        JP = 19024,
        CN = 17230,
        HK = 18507,
        AU = 16725,
        TW = 21591,
        MO = 19791,
        KR = 19282,
        GB = 18242,
        RU = 21077,
        IS = 18771,
        IE = 18757,
        IL = 18764,
        NZ = 20058,
        BR = 16978,
        MX = 19800,
        ES = 17747,
        AE = 16709,
        SA = 21313,
        QA = 20801,
        SG = 21319,
        FI = 17993,
        BG = 16967,
        EE = 17733,
        HU = 18517,
        LU = 19541,
        MC = 19779,
        PT = 20564,
        RO = 21071,
        SI = 21321,
        SK = 21323,
        TR = 21586,
        AD = 16708,
        CY = 17241,
        CZ = 17242,
        GI = 18249,
        GR = 18258,
        HR = 18514,
        LI = 19529,
        LT = 19540,
        LV = 19542,
        MT = 19796,
        PL = 20556,
        SM = 21325,
        AZ = 16730,
        JO = 19023,
    };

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
