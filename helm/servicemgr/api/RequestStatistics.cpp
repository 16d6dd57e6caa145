#include "RequestStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
qint32 clampToInt32(double value)
{
    if (!(value > 0))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return static_cast<qint32>(value);
}
} // namespace

void RequestStatistics::record(double handlingMs)
{
    // Whole milliseconds for both the total and the maximum, so the average can never come
    // out above the maximum (2.8 ms: avgtime 3.0, maxtime 3; not 2.8 and 2).
    const double wholeMs = std::round(std::max(0.0, handlingMs));
    std::lock_guard<std::mutex> lock(mMutex);
    ++mRequests;
    mTotalMs += wholeMs;
    mMaxMs = std::max(mMaxMs, wholeMs);
}

RequestStatisticsSnapshot RequestStatistics::snapshot(qint64 uptimeMs) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    RequestStatisticsSnapshot s;
    s.uptime = clampToInt32(static_cast<double>(uptimeMs / 1000));
    s.requests = clampToInt32(static_cast<double>(mRequests));
    s.avgtime = mRequests > 0 ? static_cast<float>(mTotalMs / static_cast<double>(mRequests)) : 0.0f;
    s.maxtime = clampToInt32(mMaxMs);
    return s;
}
