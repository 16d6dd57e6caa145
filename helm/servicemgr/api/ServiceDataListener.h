#pragma once

#include "HelmServiceMgrExport.h"

#include "LogLimiter.h"
#include "ServicePort.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <atomic>

// Base of the generated data listeners. The framework offers every received data message
// to every listener, and asks each regularly whether its broadcasts have stopped. Both
// happen on the shared-memory data manager's thread.
class HELM_SERVICEMGR_EXPORT ServiceDataListener : public QObject
{
    Q_OBJECT

public:
    explicit ServiceDataListener(const QString& interface, QObject* parent = nullptr);
    ~ServiceDataListener() override;

    // True when the message was the listener's and was accepted. `timestamp` is the
    // receive time in milliseconds of the monotonic clock.
    virtual bool processDataMessage(unsigned int messageId, unsigned int signatureHash, const QVector<QVariant>& values,
                                    const long long& timestamp);
    // `now` in milliseconds of the same clock.
    virtual void checkOutOfDate(const long long& now, ServicePort port);
    // The least time in ms a listener waits for a broadcast before it times its values out.
    virtual int defaultWaitTime();

    // The framework's delivery of one received message: processDataMessage, with `sender`
    // ("address:port") known to the listener's warnings while it runs.
    bool deliverDataMessage(unsigned int messageId, unsigned int signatureHash, const QVector<QVariant>& values,
                            const long long& timestamp, const QString& sender);
    // Writes the due summaries of limited warnings (see warnLimited()); the framework calls
    // it with the out-of-date checks.
    void flushWarnings(long long now);

    void setDefaultWaitTime(int ms) { mDefaultWaitTime.store(ms, std::memory_order_relaxed); }

    void reportGoodMessage(const QString& interface, const QString& message);
    void reportBadMessage(const QString& interface, const QString& message);
    quint64 goodMessageCount() const { return mGood.load(std::memory_order_relaxed); }
    quint64 badMessageCount() const { return mBad.load(std::memory_order_relaxed); }

    const QString& interfaceName() const { return mInterface; }

    // Milliseconds of the monotonic clock the framework stamps messages with.
    static long long monotonicNow();

protected:
    // A "WARN" line about a received message that any local process can provoke at will:
    // logged the first time per text and sender, then summarised (LogLimiter).
    void warnLimited(const QString& text, long long now);

private:
    QString mInterface;
    std::atomic<int> mDefaultWaitTime{0};
    std::atomic<quint64> mGood{0};
    std::atomic<quint64> mBad{0};
    // Set only while deliverDataMessage runs, on the delivering thread.
    QString mSender;
    LogLimiter mWarnings{this};
};
