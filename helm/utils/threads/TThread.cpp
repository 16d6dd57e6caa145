#include "TThread.h"

#include "LogLevel.h"
#include "Logger.h"

#include <QtGlobal>

#include <cstdio>

TThread::TThread(const QString& name, bool stopOnDestroy, QObject* parent)
    : QThread(parent)
    , mStopOnDestroy(stopOnDestroy)
{
    // QThread names the OS thread after objectName() when it starts.
    setObjectName(name);
}

TThread::~TThread()
{
    if (mStopOnDestroy)
        stop();
}

void TThread::stop()
{
    if (QThread::currentThread() == this)
        return;
    quit();
    wait();
}

namespace {

// QThread::start() reports a failure as a critical message without the thread's name; it
// becomes part of the one line that names the thread.
thread_local QString* tStartFailure = nullptr;
QtMessageHandler gOuterHandler = nullptr;

void takeStartFailure(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (tStartFailure && message.startsWith(QLatin1String("QThread::start"))) {
        *tStartFailure = message;
        return;
    }
    if (gOuterHandler)
        gOuterHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

bool TThread::startOrReport(QThread& thread, const QString& name, QThread::Priority priority)
{
    QString failure;
    tStartFailure = &failure;
    gOuterHandler = qInstallMessageHandler(takeStartFailure);
    thread.start(priority);
    qInstallMessageHandler(gOuterHandler);
    tStartFailure = nullptr;
    // A failed start leaves the thread finished and not running.
    if (thread.isRunning())
        return true;
    Logger::log(nullptr,
                QStringLiteral("cannot start the thread %1 (%2)")
                    .arg(name, failure.isEmpty() ? QStringLiteral("no reason given") : failure),
                LogLevel::Error);
    return false;
}
