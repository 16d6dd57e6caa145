#include "SingleShotTimer.h"

#include <QThread>

SingleShotTimer::SingleShotTimer(QObject* parent)
    : QTimer(parent)
{
    setSingleShot(true);
}

void SingleShotTimer::invokeSingleShot()
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, &SingleShotTimer::invokeSingleShot, Qt::QueuedConnection);
        return;
    }
    // Keeping a running interval (rather than restarting it) bounds the delay of a message
    // even while changes keep coming.
    if (!isActive())
        start();
}
