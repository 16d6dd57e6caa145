#include "GeneratedDataListener.h"

#include "ListenerHealth.h"
#include "LogLevel.h"
#include "Logger.h"

#include <algorithm>

GeneratedDataListener::GeneratedDataListener(Description description)
    : ServiceDataListener(description.interface)
    , mDescription(std::move(description))
    , mHealth(std::make_unique<ListenerHealth>(mDescription.interface))
{
    for (size_t i = 0; i < mDescription.messages.size(); ++i) {
        const Message& message = mDescription.messages[i];
        mMessageIndex.insert(message.info.number, int(i));
        mGroups.push_back(std::make_unique<GroupSlot>());
        for (const Element& element : message.elements) {
            element.value->setBroadcastInfo(mDescription.service, message.periodMs, false, false);
            if (element.latched)
                element.value->setLatched(true);
            if (element.isProtected)
                element.value->setProtected(true);
        }
    }
}

GeneratedDataListener::~GeneratedDataListener() = default;

DataValue::AtomicGroup* GeneratedDataListener::groupOf(int messageIndex)
{
    GroupSlot& slot = *mGroups[size_t(messageIndex)];
    std::call_once(slot.built, [&] {
        const Message& message = mDescription.messages[size_t(messageIndex)];
        QList<DataValue*> values;
        for (const Element& element : message.elements)
            values.append(element.value);
        slot.group = std::make_unique<DataValue::AtomicGroup>(values, QString::fromLatin1(message.info.name));
    });
    return slot.group.get();
}

bool GeneratedDataListener::processDataMessage(unsigned int messageId, unsigned int signatureHash,
                                               const QVector<QVariant>& values, const long long& timestamp)
{
    const auto found = mMessageIndex.constFind(messageId);
    if (found == mMessageIndex.constEnd())
        return false;
    const int messageIndex = found.value();
    const Message& message = mDescription.messages[size_t(messageIndex)];
    const QString messageName = QString::fromLatin1(message.info.name);

    if (signatureHash != mDescription.signature) {
        warnLimited(QStringLiteral("Bad signature hash for inbound data for ")
                        + mDescription.interface + QLatin1Char(':') + messageName,
                    timestamp);
        reportBadMessage(mDescription.interface, messageName);
        return false;
    }
    if (values.size() != message.info.elementCount) {
        warnLimited(QStringLiteral("Data message element count mismatch for ")
                        + mDescription.interface + QLatin1Char(':') + messageName,
                    timestamp);
        reportBadMessage(mDescription.interface, messageName);
        return false;
    }
    reportGoodMessage(mDescription.interface, messageName);

    // A group without mirrored values has nothing to keep together.
    DataValue::AtomicGroup* group = message.atomicGroup && !message.elements.empty() ? groupOf(messageIndex) : nullptr;
    if (group)
        group->lock();
    for (const Element& element : message.elements)
        element.value->setValue(values.at(element.index), true);
    if (group)
        group->unlock();

    mLastMessageTime.store(timestamp, std::memory_order_relaxed);
    mHealth->messageAccepted(timestamp);
    return true;
}

void GeneratedDataListener::checkOutOfDate(const long long& now, ServicePort port)
{
    const long long last = mLastMessageTime.load(std::memory_order_relaxed);
    if (last == 0)
        return;
    const int limit = std::max(port == ServicePortLowFrequency ? mDescription.lowFrequencyLimitMs
                                                               : mDescription.otherPortLimitMs,
                               defaultWaitTime());
    if (now - last <= limit)
        return;
    Logger::log(this, mDescription.timeoutText, LogLevel::Error);
    mHealth->timedOut();
    for (const Message& message : mDescription.messages) {
        for (const Element& element : message.elements)
            element.value->listenerTimedOut();
    }
    mLastMessageTime.store(0, std::memory_order_relaxed);
}
