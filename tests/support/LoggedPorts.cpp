#include "LoggedPorts.h"

#include <QRegularExpression>

#include <utility>

void LoggedPorts::read(const QStringList& lines)
{
    static const QRegularExpression http(QStringLiteral("HTTP service transport listening on \\S+:(\\d+)$"));
    static const QRegularExpression data(QStringLiteral("Receiving data messages on \\S+:(\\d+)$"));
    static const QRegularExpression lowFrequency(
        QStringLiteral("Receiving low-frequency data messages on \\S+:(\\d+)$"));
    const std::pair<const QRegularExpression&, quint16&> ports[] = {{http, mHttp},
                                                                    {data, mData},
                                                                    {lowFrequency, mDataLowFrequency}};
    for (const QString& line : lines) {
        for (const auto& [pattern, port] : ports) {
            const QRegularExpressionMatch match = pattern.match(line);
            if (match.hasMatch())
                port = quint16(match.captured(1).toUInt());
        }
    }
}
