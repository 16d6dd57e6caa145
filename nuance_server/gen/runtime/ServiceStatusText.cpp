#include "ServiceStatusText.h"

QString ServiceStatusText::jsonEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            escaped += QLatin1String("\\\"");
            break;
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\b':
            escaped += QLatin1String("\\b");
            break;
        case '\f':
            escaped += QLatin1String("\\f");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    return escaped;
}

QString ServiceStatusText::format(const RequestStatisticsSnapshot& statistics, const QString& info)
{
    const QLatin1Char fill(' ');
    return QStringLiteral("{\"uptime\":%1, \"requests\":%2, \"avgtime\":%3, \"maxtime\":%4, \"info\":\"%5\"}")
        .arg(statistics.uptime, 0, 10, fill)
        .arg(statistics.requests, 0, 10, fill)
        .arg(static_cast<double>(statistics.avgtime), 0, 'f', 1, fill)
        .arg(statistics.maxtime, 0, 10, fill)
        .arg(jsonEscaped(info), 0, fill);
}
