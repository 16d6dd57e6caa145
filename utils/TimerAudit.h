#pragma once

class QTimer;

// The timer half of the Qt call audit. TimerAudit.cpp defines QTimer::start(int),
// QTimer::start() and QTimer::stop() in the executable, which exports them, so every call
// the dynamic linker binds by name (this program's own, the framework libraries', QtNetwork's)
// is checked here before Qt's own function runs with the same arguments:
//   - starting or stopping a timer from a thread other than its own is reported;
//   - an interval that is negative, or 0 on a repeating timer, is reported.
// Covered too: QTimer::start(std::chrono::milliseconds), an inline forward to start(int).
// Not seen: calls Qt makes inside QtCore (bound directly when Qt was linked), QTimer::singleShot
// and QObject::startTimer, which are other functions.
//
// These entry points call Qt's own functions directly, past the checks (benchmarks).
class TimerAudit
{
public:
    static void qtStart(QTimer* timer, int msecs);
    static void qtStart(QTimer* timer);
    static void qtStop(QTimer* timer);
};
