#include "PlayedSamples.h"

#include <QRegularExpression>

long playedSamples(const QStringList& lines)
{
    static const QRegularExpression line(
        QStringLiteral("^INFO VoiceEngine: playing back for \\S+ seconds, (\\d+) samples $"));
    for (const QString& text : lines) {
        const auto match = line.match(text);
        if (match.hasMatch())
            return match.captured(1).toLong();
    }
    return -1;
}
