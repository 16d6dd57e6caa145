#include "TThread.h"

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
