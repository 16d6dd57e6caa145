#include "ServiceDataPublisher.h"

#include "ConfigIntValue.h"
#include "ConfigStringValue.h"
#include "LogStream.h"

#include <QUdpSocket>

namespace {

ConfigStringValue DataPublishAddress(QStringLiteral("framework/data_publish_address"), QStringLiteral("127.0.0.1"),
                                     QStringLiteral("destination of published data messages (unicast, broadcast or multicast)"));
ConfigIntValue DataPublishPort(QStringLiteral("framework/data_publish_port"), 4580,
                               QStringLiteral("destination port of published data messages"));
ConfigIntValue DataPublishLowFrequencyPort(QStringLiteral("framework/data_publish_low_frequency_port"), 4581,
                                           QStringLiteral("destination port of the low-frequency bundle"));
ConfigIntValue PublishLowFrequency(QStringLiteral("framework/publish_low_frequency"), 1,
                                   QStringLiteral("the low-frequency bundle is sent while this is positive"));

// Room for the largest message of a service without growing.
constexpr int kBufferReserve = 4096;

quint16 portSetting(const ConfigIntValue& setting)
{
    const int port = setting.value();
    if (port > 0 && port <= 65535)
        return quint16(port);
    LogStream(nullptr, QStringLiteral("WARN")) << "setting" << setting.key() << "is not a port:" << port
                                               << "- using" << setting.defaultValue();
    return quint16(setting.defaultValue());
}

} // namespace

ServiceDataPublisher::ServiceDataPublisher(const QString& service, QObject* parent)
    : QObject(parent)
    , mService(service)
    , mAddress(DataPublishAddress.value())
    , mPorts{portSetting(DataPublishPort), portSetting(DataPublishLowFrequencyPort)}
    , mLowFrequency(PublishLowFrequency.value())
{
    mBuffer.reserve(kBufferReserve);
    if (mAddress.isNull()) {
        LogStream(this, QStringLiteral("ERROR")) << "framework/data_publish_address" << DataPublishAddress.value()
                                                 << "is not an address; data messages are not published";
    }
}

ServiceDataPublisher::~ServiceDataPublisher() = default;

QByteArray& ServiceDataPublisher::getMessageBuffer()
{
    // Reserved capacity survives the resize, so building a message does not allocate.
    mBuffer.resize(0);
    return mBuffer;
}

void ServiceDataPublisher::publishDataMessage(unsigned int messageNumber, const QByteArray& bytes, ServicePort port)
{
    if (mAddress.isNull())
        return;
    if (!mSocket) {
        // Made on first use, on the publisher's own thread.
        mSocket = std::make_unique<QUdpSocket>();
        if (mAddress.protocol() == QAbstractSocket::IPv4Protocol && mAddress.isMulticast())
            mSocket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    }
    const quint16 target = mPorts[port == ServicePortLowFrequency ? 1 : 0];
    const qint64 sent = mSocket->writeDatagram(bytes, mAddress, target);
    if (sent == bytes.size()) {
        ++mPublished;
        mSendFailing = false;
        return;
    }
    if (!mSendFailing) {
        mSendFailing = true;
        LogStream(this, QStringLiteral("WARN")).nospace()
            << "Cannot publish data message 0x" << QString::number(messageNumber, 16) << " to "
            << mAddress.toString() << ":" << target << ": " << mSocket->errorString();
    }
}

void ServiceDataPublisher::publishNonBroadcastValues()
{
}
