#pragma once

#include "RequestStatistics.h"

#include <QString>

// The ServiceStatus answer of the generated services:
//   {"uptime":<s>, "requests":<n>, "avgtime":<ms, one decimal>, "maxtime":<ms>, "info":"<text>"}
// The information text is escaped as a JSON string requires, so that any text yields valid
// JSON ("ok" comes out unchanged).
class ServiceStatusText
{
public:
    static QString format(const RequestStatisticsSnapshot& statistics, const QString& info);
    static QString jsonEscaped(const QString& text);
};
