#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

// The service executable running with a temporary configuration on free loopback ports
// (port 0: the transport picks one and logs it). Log lines are kept without their time stamps.
class ServiceProcess
{
public:
    enum class Speech {
        // From the source tree's voices into a WAV file over ALSA's null device.
        ToWavFile,
        // As `extraIni` sets it up (alsa_config, the voices' folder, the channel).
        AsConfigured,
    };

    // `extraIni`: INI lines appended to the [framework] section, e.g. "max_request_bytes=1024",
    // or further sections; `initialValues`: the initial data values file, when not empty.
    explicit ServiceProcess(const QString& extraIni = QString(), const QString& initialValues = QString(),
                            Speech speech = Speech::ToWavFile);
    ~ServiceProcess();

    bool start();
    int port() const { return mPort; }
    bool isRunning() const { return mProcess.state() == QProcess::Running; }

    // Log lines so far, without time stamps ("INFO VoiceEngine: ...").
    QStringList log();
    // Waits (generously) until `done` holds for the log lines from `from` on.
    bool waitForLog(const std::function<bool(const QStringList&)>& done, int from = 0, int timeoutMs = 60000);
    // Waits for the process to end by itself; its exit status, or -1 when it did not exit normally.
    int waitForExit(int timeoutMs = 60000);
    // Sends `signalNumber`, then the exit status, or -1 when the process did not exit normally.
    int terminate(int signalNumber = SIGTERM);

    static QString executable();
    // A program built with the tests: from `environmentVariable`, else next to the test binary.
    static QString programPath(const char* environmentVariable, const QString& name);

private:
    QTemporaryDir mDir;
    QProcess mProcess;
    QStringList mLines;
    QByteArray mPartial;
    int mPort = 0;
};
