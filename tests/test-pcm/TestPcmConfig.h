#pragma once

#include <QByteArray>
#include <QString>

// ALSA configurations of the tests for the test PCM (libasound_module_pcm_vizorotest.so):
// `pcmName` behaves as the word in `controlFile` says ("pace" when the file is missing,
// "stall", "drain=MS", "ENODEV", "EBADFD", "EIO") and appends the audio it takes to `output`
// (if any).
class TestPcmConfig
{
public:
    static QByteArray text(const QString& pcmName, const QString& controlFile, const QString& output = QString());
    // Writes the configuration to `path`; gives `path`.
    static QString write(const QString& path, const QString& pcmName, const QString& controlFile,
                         const QString& output = QString());
    // Writes `mode` into `controlFile`; the device reads it whenever it is handed audio.
    static bool setMode(const QString& controlFile, const QByteArray& mode);
};
