#include "ServiceDataListener.h"

#include "LogLevel.h"

#include <chrono>

ServiceDataListener::ServiceDataListener(const QString& interface, QObject* parent)
    : QObject(parent)
    , mInterface(interface)
{
}

ServiceDataListener::~ServiceDataListener() = default;

bool ServiceDataListener::processDataMessage(unsigned int, unsigned int, const QVector<QVariant>&, const long long&)
{
    return false;
}

void ServiceDataListener::checkOutOfDate(const long long&, ServicePort)
{
}

bool ServiceDataListener::deliverDataMessage(unsigned int messageId, unsigned int signatureHash,
                                             const QVector<QVariant>& values, const long long& timestamp,
                                             const QString& sender)
{
    mSender = sender;
    const bool accepted = processDataMessage(messageId, signatureHash, values, timestamp);
    mSender.clear();
    return accepted;
}

void ServiceDataListener::flushWarnings(long long now)
{
    mWarnings.flush(now);
}

void ServiceDataListener::warnLimited(const QString& text, long long now)
{
    mWarnings.log(LogLevel::Warn, text, mSender, now);
}

int ServiceDataListener::defaultWaitTime()
{
    return mDefaultWaitTime.load(std::memory_order_relaxed);
}

void ServiceDataListener::reportGoodMessage(const QString&, const QString&)
{
    mGood.fetch_add(1, std::memory_order_relaxed);
}

void ServiceDataListener::reportBadMessage(const QString&, const QString&)
{
    mBad.fetch_add(1, std::memory_order_relaxed);
}

long long ServiceDataListener::monotonicNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
