#pragma once

#include "HelmServiceMgrExport.h"

#include "DataMessageTable.h"
#include "DataValue.h"
#include "ServiceDataListener.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ListenerHealth;

// The base of every generated data listener, driven by the listener's message table (its
// Description), for any interface: one pass over a message's elements in index order, each
// mapped element written into its data value as the listener's write; the values of an
// atomic-group message are written under their group's lock; when broadcasts stop, every
// mirrored value is timed out and one "ERROR" line is logged per outage. A generated
// listener only describes its messages; its health (last message, time-out) is reported as
// "listeners/<interface>".
class HELM_SERVICEMGR_EXPORT GeneratedDataListener : public ServiceDataListener
{
    Q_OBJECT

public:
    struct Element
    {
        int index;
        DataValue* value;
        bool latched;
        bool isProtected;
    };

    struct Message
    {
        DataMessageInfo info; // number, name and full element count
        int periodMs;
        bool atomicGroup;
        // The elements this service mirrors, in index order.
        std::vector<Element> elements;
    };

    struct Description
    {
        QString interface;       // passed to ServiceDataListener, used in reports and log texts
        QString service;         // the broadcasting service, passed to setBroadcastInfo
        quint32 signature;       // expected in every message
        int lowFrequencyLimitMs; // time-out limit on port 1
        int otherPortLimitMs;    // time-out limit on any other port
        QString timeoutText;
        std::vector<Message> messages;
    };

    explicit GeneratedDataListener(Description description);
    ~GeneratedDataListener() override;

    bool processDataMessage(unsigned int messageId, unsigned int signatureHash, const QVector<QVariant>& values,
                            const long long& timestamp) override;
    void checkOutOfDate(const long long& now, ServicePort port) override;

    // The receive time of the last accepted message; 0 while none is current.
    long long lastMessageTime() const { return mLastMessageTime.load(std::memory_order_relaxed); }

private:
    struct GroupSlot
    {
        std::once_flag built;
        std::unique_ptr<DataValue::AtomicGroup> group;
    };

    DataValue::AtomicGroup* groupOf(int messageIndex);

    const Description mDescription;
    QHash<quint32, int> mMessageIndex;
    std::vector<std::unique_ptr<GroupSlot>> mGroups;
    std::atomic<long long> mLastMessageTime{0};
    std::unique_ptr<ListenerHealth> mHealth;
};
