#include "ServiceDataPublisher.h"

#include "ConfigIntValue.h"
#include "ConfigStringValue.h"
#include "LogLevel.h"
#include "LogStream.h"

#include <QNetworkInterface>
#include <QUdpSocket>

namespace {

ConfigStringValue
    DataPublishAddress(QStringLiteral("framework/data_publish_address"), QStringLiteral("127.0.0.1"),
                       QStringLiteral("destination of published data messages (unicast, broadcast or multicast)"));
ConfigIntValue DataPublishPort(QStringLiteral("framework/data_publish_port"), 4580,
                               QStringLiteral("destination port of published data messages"));
ConfigIntValue DataPublishLowFrequencyPort(QStringLiteral("framework/data_publish_low_frequency_port"), 4581,
                                           QStringLiteral("destination port of the low-frequency bundle"));
ConfigIntValue PublishLowFrequency(QStringLiteral("framework/publish_low_frequency"), 1,
                                   QStringLiteral("the low-frequency bundle is sent while this is positive"));

// Room for the largest message of a service without growing.
constexpr int kBufferReserve = 4096;

// The socket only sends; the smallest queue the system allows is enough.
constexpr int kReceiveBufferBytes = 1;

quint16 portSetting(const ConfigIntValue& setting)
{
    const int port = setting.value();
    if (port > 0 && port <= 65535)
        return quint16(port);
    LogStream(nullptr, LogLevel::Warn) << "setting" << setting.key() << "is not a port:" << port << "- using"
                                       << setting.defaultValue();
    return quint16(setting.defaultValue());
}

// The local address datagrams to `destination` leave from: the loopback for a loopback
// destination, else the address of the interface whose network holds the destination (or
// whose broadcast address it is). A destination reached through a router, and a multicast
// group, leave through whatever interface the system routes them to.
QHostAddress sendingInterface(const QHostAddress& destination)
{
    const bool v6 = destination.protocol() == QAbstractSocket::IPv6Protocol;
    if (destination.isLoopback())
        return v6 ? QHostAddress(QHostAddress::LocalHostIPv6) : QHostAddress(QHostAddress::LocalHost);
    if (!destination.isMulticast()) {
        for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
            for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
                if (entry.ip().protocol() != destination.protocol())
                    continue;
                if (destination.isInSubnet(entry.ip(), entry.prefixLength()) || entry.broadcast() == destination)
                    return entry.ip();
            }
        }
    }
    return v6 ? QHostAddress(QHostAddress::AnyIPv6) : QHostAddress(QHostAddress::AnyIPv4);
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
        LogStream(this, LogLevel::Error) << "framework/data_publish_address" << DataPublishAddress.value()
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
    if (!mSocket)
        openSocket();
    const quint16 target = mPorts[port == ServicePortLowFrequency ? 1 : 0];
    const qint64 sent = mSocket->writeDatagram(bytes, mAddress, target);
    if (sent == bytes.size()) {
        ++mPublished;
        mSendFailing = false;
        return;
    }
    if (!mSendFailing) {
        mSendFailing = true;
        LogStream(this, LogLevel::Warn).nospace()
            << "Cannot publish data message 0x" << QString::number(messageNumber, 16) << " to " << mAddress.toString()
            << ":" << target << ": " << mSocket->errorString();
    }
}

void ServiceDataPublisher::openSocket()
{
    // Made on first use, on the publisher's own thread. The socket is never read: bound to
    // the one interface it sends on, no one elsewhere can reach it and fill its queue.
    mSocket = std::make_unique<QUdpSocket>();
    const QHostAddress local = sendingInterface(mAddress);
    if (!mSocket->bind(local, 0)) {
        LogStream(this, LogLevel::Warn).nospace()
            << "Cannot bind the data publisher's socket to " << local.toString() << ": " << mSocket->errorString();
    }
    mSocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kReceiveBufferBytes);
    if (mAddress.protocol() == QAbstractSocket::IPv4Protocol && mAddress.isMulticast())
        mSocket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
}

void ServiceDataPublisher::publishNonBroadcastValues()
{
}
