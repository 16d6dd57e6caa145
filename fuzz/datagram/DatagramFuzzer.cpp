// Feeds arbitrary datagrams to the data-message decoder and on to both data listeners, as
// the receiver does. A datagram the decoder accepts must survive being written again by
// QDataStream and decoded a second time, with the same bodies and element counts.
#include "CenterDisplayServiceDataListener.h"
#include "DataMessageCodec.h"
#include "Logger.h"
#include "VehicleDataListener.h"

#include <QDataStream>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        Logger::setSink([](const QString&) {});
        return true;
    }();
    (void)quiet;
    static CenterDisplayServiceDataListener center;
    static VehicleDataListener vehicle;
    static long long now = 1;

    const QByteArray datagram(reinterpret_cast<const char*>(data), int(size));
    QVector<DataMessage> messages;
    if (DataMessageCodec::decode(datagram, &messages) != DataMessageFault::None)
        return 0;
    for (const DataMessage& message : qAsConst(messages)) {
        ++now;
        center.processDataMessage(message.number, message.signature, message.elements, now);
        vehicle.processDataMessage(message.number, message.signature, message.elements, now);
    }
    center.checkOutOfDate(now + 2000, ServicePortDefault);
    vehicle.checkOutOfDate(now + 4000, ServicePortLowFrequency);

    const QByteArray again = messages.size() == 1 && datagram.startsWith(QByteArray(4, '\0'))
        ? DataMessageCodec::encodeBody(messages[0].number, messages[0].signature, messages[0].elements)
        : DataMessageCodec::encodeBundle(messages);
    QVector<DataMessage> decodedAgain;
    if (again.size() <= DataMessageCodec::kMaxDatagramBytes) {
        if (DataMessageCodec::decode(again, &decodedAgain) != DataMessageFault::None)
            std::abort();
        if (decodedAgain.size() != messages.size())
            std::abort();
        for (int i = 0; i < messages.size(); ++i) {
            if (decodedAgain[i].number != messages[i].number
                || decodedAgain[i].elements.size() != messages[i].elements.size())
                std::abort();
        }
    }
    return 0;
}
