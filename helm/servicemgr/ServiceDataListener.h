#pragma once

#include "ServicePort.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <atomic>

// Base of the generated data listeners. The framework offers every received data message
// to every listener, and asks each regularly whether its broadcasts have stopped. Both
// happen on the shared-memory data manager's thread.
class ServiceDataListener : public QObject
{
    Q_OBJECT

public:
    explicit ServiceDataListener(const QString& interface, QObject* parent = nullptr);
    ~ServiceDataListener() override;

    // True when the message was the listener's and was accepted. `timestamp` is the
    // receive time in milliseconds of the monotonic clock.
    virtual bool processDataMessage(unsigned int messageId, unsigned int signatureHash,
                                    const QVector<QVariant>& values, const long long& timestamp);
    // `now` in milliseconds of the same clock.
    virtual void checkOutOfDate(const long long& now, ServicePort port);
    // The least time in ms a listener waits for a broadcast before it times its values out.
    virtual int defaultWaitTime();

    void setDefaultWaitTime(int ms) { mDefaultWaitTime.store(ms, std::memory_order_relaxed); }

    void reportGoodMessage(const QString& interface, const QString& message);
    void reportBadMessage(const QString& interface, const QString& message);
    quint64 goodMessageCount() const { return mGood.load(std::memory_order_relaxed); }
    quint64 badMessageCount() const { return mBad.load(std::memory_order_relaxed); }

    const QString& interfaceName() const { return mInterface; }

    // Milliseconds of the monotonic clock the framework stamps messages with.
    static long long monotonicNow();

private:
    QString mInterface;
    std::atomic<int> mDefaultWaitTime{0};
    std::atomic<quint64> mGood{0};
    std::atomic<quint64> mBad{0};
};
