#pragma once

#include <QByteArray>
#include <QString>

// ALSA configurations of the tests: `pcmName` as the file plugin over "null", writing the raw
// samples to `output` (a file, or a FIFO drained like a device).
class AlsaTestConfig
{
public:
    static QByteArray text(const QString& pcmName, const QString& output);
    // Writes the configuration to `path`; gives `path`.
    static QString write(const QString& path, const QString& pcmName, const QString& output);
};
