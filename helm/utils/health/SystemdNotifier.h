#pragma once

#include "HelmUtilsExport.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <thread>

// Talks to the service manager that started the process, when there is one ($NOTIFY_SOCKET:
// a path or, with a leading '@', an abstract AF_UNIX datagram socket): readiness, a status
// line, watchdog pings and the start of the shutdown. Without $NOTIFY_SOCKET it does nothing.
class HELM_UTILS_EXPORT SystemdNotifier : public QObject
{
    Q_OBJECT

public:
    // Once ready was sent, the end of the application's event loop sends STOPPING=1.
    // The destructor waits (up to 500 ms) while STOPPING=1 is still being retried.
    explicit SystemdNotifier(QObject* parent = nullptr);
    ~SystemdNotifier() override;

    // Sends `state` ("KEY=value" lines) as one datagram. False when there is no socket or
    // the send failed. Any thread.
    static bool notify(const QByteArray& state);
    // STATUS=<text> now and again with READY=1. Any thread.
    static void setStatus(const QString& text);

    // READY=1 (with the status) from `context`'s thread, after whatever was queued for it
    // before this call: what the process queued there to get ready is done by then. Sent
    // again from there every 50 ms while the supervisor's queue is full, for up to 5 s.
    void notifyReadyAfter(QObject* context);

    // When $WATCHDOG_USEC is set (and $WATCHDOG_PID, if set, is this process), pings
    // WATCHDOG=1 from this object's thread at half the interval; false otherwise.
    bool startWatchdog();
    int watchdogIntervalMs() const { return mWatchdog.interval(); }

private slots:
    void ping();
    void stopping();

private:
    // `context`'s thread: sends `state`, and again later while it cannot be delivered.
    static void deliver(QObject* context, const QByteArray& state, const QDeadlineTimer& deadline);
    static bool hasNotifySocket();

    QTimer mWatchdog;
    std::thread mStoppingRetry;
};
