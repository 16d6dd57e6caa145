#include "QtAppEnvironment.h"

#include <QDeadlineTimer>
#include <QThread>

bool QtAppEnvironment::waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(1);
    }
    return done();
}
