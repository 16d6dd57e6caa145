#include "TimerAudit.h"

#include "QtCallAudit.h"

#include <QThread>
#include <QTimer>

namespace {

constexpr const char kAuditUnit[] = "utils/TimerAudit.cpp";

using StartIntervalFunction = void (*)(QTimer*, int);
using TimerFunction = void (*)(QTimer*);

// Qt's functions, looked up on first use; magic statics make that safe from any thread.
StartIntervalFunction qtStartInterval()
{
    static const auto function = reinterpret_cast<StartIntervalFunction>(QtCallAudit::qtFunction("_ZN6QTimer5startEi"));
    return function;
}

TimerFunction qtStartCurrent()
{
    static const auto function = reinterpret_cast<TimerFunction>(QtCallAudit::qtFunction("_ZN6QTimer5startEv"));
    return function;
}

TimerFunction qtStopTimer()
{
    static const auto function = reinterpret_cast<TimerFunction>(QtCallAudit::qtFunction("_ZN6QTimer4stopEv"));
    return function;
}

} // namespace

void TimerAudit::qtStart(QTimer* timer, int msecs)
{
    qtStartInterval()(timer, msecs);
}

void TimerAudit::qtStart(QTimer* timer)
{
    qtStartCurrent()(timer);
}

void TimerAudit::qtStop(QTimer* timer)
{
    qtStopTimer()(timer);
}

// Qt refuses a timer call from a foreign thread with a warning only; the report says who did it.
// The call goes ahead either way, so Qt's own behaviour is unchanged.
void QTimer::start(int msecs)
{
    if (thread() != QThread::currentThread())
        QT_CALL_AUDIT_CHECK(false, QStringLiteral("Starting timer outside of owner thread!"));
    QT_CALL_AUDIT_CHECK(msecs > 0 || (msecs == 0 && isSingleShot()), QString());
    qtStartInterval()(this, msecs);
}

void QTimer::start()
{
    const int msecs = interval();
    if (thread() != QThread::currentThread())
        QT_CALL_AUDIT_CHECK(false, QStringLiteral("Starting timer outside of owner thread!"));
    QT_CALL_AUDIT_CHECK(msecs > 0 || (msecs == 0 && isSingleShot()), QString());
    qtStartCurrent()(this);
}

void QTimer::stop()
{
    if (thread() != QThread::currentThread())
        QT_CALL_AUDIT_CHECK(false, QStringLiteral("Stopping timer outside of owner thread!"));
    qtStopTimer()(this);
}
