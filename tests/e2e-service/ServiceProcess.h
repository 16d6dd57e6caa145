#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// The service executable running with a temporary configuration (port 0, so the transport
// picks a free port, which the process logs).
class ServiceProcess
{
public:
    // `settings`: extra INI lines, e.g. "[framework]\nmax_request_bytes=1024".
    explicit ServiceProcess(const QString& extraIni = QString(), const QString& initialValues = QString());
    ~ServiceProcess();

    bool start();
    int port() const { return mPort; }
    bool isRunning() const { return mProcess.state() == QProcess::Running; }

    // Log lines so far, without time stamps ("INFO VoiceEngine: ...").
    QStringList log();
    // Waits (generously) until `done` holds for the log.
    bool waitForLog(const std::function<bool(const QStringList&)>& done, int timeoutMs = 30000);

    // Sends `signalNumber`; returns the exit status, or -1 when the process did not exit normally.
    int terminate(int signalNumber = 15);

    static QString executable();

private:
    QTemporaryDir mDir;
    QProcess mProcess;
    QStringList mLines;
    QByteArray mPartial;
    int mPort = 0;
};

// A program built with the tests: from `environmentVariable`, else next to the test binary.
QString programPath(const char* environmentVariable, const QString& name);

// Runs a program to its end; gives its exit status (-1 when it crashed or hung) and output.
int runProgram(const QString& program, const QStringList& args, QString* stdErr, int timeoutMs = 60000);
