#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// The service executable with a temporary configuration on free loopback ports (port 0:
// the transport picks one and logs it). Log lines are kept without their time stamps.
class VoiceService
{
public:
    VoiceService(const QString& extraIni, const QString& initialValues);
    ~VoiceService();

    bool start();
    int port() const { return mPort; }
    bool isRunning() const { return mProcess.state() == QProcess::Running; }

    QStringList log();
    // Waits (generously) until `done` holds for the log lines from `from` on.
    bool waitForLog(const std::function<bool(const QStringList&)>& done, int from = 0, int timeoutMs = 60000);
    // Waits for the process to end by itself; its exit status, or -1.
    int waitForExit(int timeoutMs = 60000);
    // SIGTERM, then the exit status, or -1 when it did not exit normally.
    int terminate();

private:
    QTemporaryDir mDir;
    QProcess mProcess;
    QStringList mLines;
    QByteArray mPartial;
    int mPort = 0;
};
