#pragma once

#include "LoggedPorts.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>

// The service executable (or another program built from its objects) running with a temporary
// configuration on loopback. The HTTP port and the data listen ports are 0: the kernel picks
// them, the process logs them, and start() reads them back. Log lines are kept without their
// time stamps.
class ServiceProcess
{
public:
    enum class Speech {
        // From the source tree's voices into a WAV file over ALSA's null device.
        ToWavFile,
        // As `extraIni` sets it up (alsa_config, the voices' folder, the channel).
        AsConfigured,
        // No voice data: nothing is spoken and the published language list stays unset.
        None,
    };

    // `extraIni`: INI lines appended to the [framework] section, e.g. "max_request_bytes=1024",
    // or further sections; `initialValues`: the initial data values file, when not empty.
    explicit ServiceProcess(const QString& extraIni = QString(), const QString& initialValues = QString(),
                            Speech speech = Speech::ToWavFile);
    ~ServiceProcess();

    // Before start(): another program built from the service's objects, e.g. the data harness.
    void setProgram(const QString& path);
    // Before start(): runs the program through `command` (e.g. a shell that sets a limit and
    // execs "$@"), which gets the program and its arguments appended.
    void wrapIn(const QStringList& command);
    // Before start(): "KEY=VALUE" settings given as --set, which win over the configuration file.
    void set(const QStringList& settings);
    // Before start(): where the data messages go (port 9, the discard port, by default).
    void publishTo(quint16 port, quint16 lowFrequencyPort);
    // Starts the process and waits until it has logged the ports it listens on; false when it
    // ends or names them not within a generous time.
    bool start();
    // After start(): the HTTP port and the data listen port (ServicePort 0).
    int port() const { return mPorts.http(); }
    quint16 dataListenPort() const { return mPorts.data(); }
    bool isRunning() const { return mProcess.state() == QProcess::Running; }
    qint64 processId() const { return mProcess.processId(); }
    // Threads and open descriptors of the running process (from /proc).
    int threadCount() const;
    int descriptorCount() const;

    // Log lines so far, without time stamps ("INFO VoiceEngine: ...").
    QStringList log();
    // Waits (generously) until `done` holds for the log lines from `from` on.
    bool waitForLog(const std::function<bool(const QStringList&)>& done, int from = 0, int timeoutMs = 60000);
    // Runs `work` on a thread of its own while this thread reads the process's log, so that the
    // process never stalls on a full log pipe meanwhile; what `work` returns.
    template <typename Work>
    auto whileReadingLog(Work work) -> decltype(work())
    {
        auto pending = std::async(std::launch::async, work);
        waitForLog(
            [&](const QStringList&) { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            0, 3600000);
        return pending.get();
    }
    // Waits for the process to end by itself; its exit status, or -1 when it did not exit normally.
    int waitForExit(int timeoutMs = 60000);
    // Sends `signalNumber`, then the exit status, or -1 when the process did not exit normally.
    int terminate(int signalNumber = SIGTERM);

    // A line for the program's command reader on stdin (the data harness has one).
    void command(const QByteArray& line);
    // Waits, running the test's events, for an output line starting with `prefix` and returns
    // it; output up to it is consumed. Empty after the deadline.
    QString waitForOutput(const QString& prefix, int timeoutMs = 30000);

    static QString executable();
    // A program built with the tests: from `environmentVariable`, else next to the test binary.
    static QString programPath(const char* environmentVariable, const QString& name);

private:
    QTemporaryDir mDir;
    QProcess mProcess;
    QStringList mArguments;
    QStringList mWrapper;
    QStringList mLines;
    QByteArray mPartial;
    QString mOutput;
    LoggedPorts mPorts;
};
