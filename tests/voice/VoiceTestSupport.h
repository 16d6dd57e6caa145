#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

// The application object the in-process tests need, created once.
QCoreApplication* voiceTestApplication();

// Runs this thread's events until `done` holds; false after `timeoutMs` (generous: the
// machine may be loaded).
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 60000);

// Captures the log lines (without time stamps) while it exists.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString& line) const { return lines().contains(line); }
    int count(const QString& line) const { return lines().count(line); }
    void clear();

private:
    mutable std::mutex mMutex;
    QStringList mLines;
};

// The source tree's voices/ folder.
QString sourceVoices();

// An ALSA configuration defining `pcmName` as the file plugin over "null", writing the raw
// samples to `output`.
QByteArray rawFileAlsaConfig(const QString& pcmName, const QString& output);

// Root mean square of signed 16-bit samples.
double rms(const short* samples, size_t count);
