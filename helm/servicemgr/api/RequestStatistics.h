#pragma once

#include "HelmServiceMgrExport.h"

#include <QtGlobal>

#include <mutex>

// What ServiceStatus reports about the requests a server object has answered.
struct RequestStatisticsSnapshot
{
    qint32 uptime = 0;   // seconds since the framework started serving
    qint32 requests = 0; // requests answered (any outcome) before this snapshot
    float avgtime = 0;   // mean handling time, milliseconds
    qint32 maxtime = 0;  // longest handling time, milliseconds
};

// Running totals for one server object. Thread-safe.
class HELM_SERVICEMGR_EXPORT RequestStatistics
{
public:
    // `handlingMs`: from delivery to the server object until its answer was ready; counted
    // in whole milliseconds (rounded to the nearest).
    void record(double handlingMs);
    RequestStatisticsSnapshot snapshot(qint64 uptimeMs) const;

private:
    mutable std::mutex mMutex;
    qint64 mRequests = 0;
    double mTotalMs = 0;
    double mMaxMs = 0;
};
