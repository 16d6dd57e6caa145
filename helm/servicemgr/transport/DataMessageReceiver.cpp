#include "DataMessageReceiver.h"

#include "ConfigIntValue.h"
#include "ConfigStringValue.h"
#include "DataReceiverSetup.h"
#include "LogLevel.h"
#include "LogStream.h"
#include "Logger.h"
#include "ServiceDataListener.h"

#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

namespace {

ConfigStringValue DataListenAddress(QStringLiteral("framework/data_listen_address"), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("address the data listeners receive on"));
ConfigIntValue
    DataListenPort(QStringLiteral("framework/data_listen_port"), 4590,
                   QStringLiteral("port the data listeners receive on (0: any free port, named in the log)"));
ConfigIntValue DataListenLowFrequencyPort(
    QStringLiteral("framework/data_listen_low_frequency_port"), 4591,
    QStringLiteral("port the data listeners receive low-frequency bundles on (0: any free port, named in the log)"));

// Bursts of broadcasts from several services must not overflow the socket.
constexpr int kReceiveBufferBytes = 1 << 20;

} // namespace

DataMessageReceiver::DataMessageReceiver(const QList<ServiceDataListener*>& listeners, QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DataMessageReceiver"));
    for (ServiceDataListener* listener : listeners)
        mListeners.append(listener);
}

DataMessageReceiver::~DataMessageReceiver() = default;

bool DataMessageReceiver::start()
{
    if (mCheckTimer)
        return true;
    for (const ConfigIntValue* port : {&DataListenPort, &DataListenLowFrequencyPort}) {
        QString unreadable;
        if (!port->isInteger(&unreadable)) {
            Logger::log(this, QStringLiteral("setting %1: '%2' is not a port number").arg(port->key(), unreadable),
                        LogLevel::Error);
            return false;
        }
    }
    if (!bind(ServicePortDefault, DataListenPort.value())
        || !bind(ServicePortLowFrequency, DataListenLowFrequencyPort.value()))
        return false;
    mCheckTimer = new QTimer(this);
    connect(mCheckTimer, &QTimer::timeout, this, &DataMessageReceiver::checkOutOfDate);
    mCheckTimer->start(kCheckIntervalMs);
    return true;
}

bool DataMessageReceiver::bind(ServicePort port, int number)
{
    const QHostAddress address(DataListenAddress.value());
    if (number < 0 || number > 65535) {
        LogStream(this, LogLevel::Error).nospace() << "Cannot receive data messages on " << DataListenAddress.value()
                                                   << ":" << number << ": the port is out of range (0-65535)";
        return false;
    }
    auto* socket = new QUdpSocket(this);
    const bool multicast = address.isMulticast();
    // A group is shared with the other receivers on this machine; a unicast port is ours
    // alone, so a second instance cannot bind it and take our datagrams.
    const bool bound = multicast
        ? socket->bind(QHostAddress(address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6
                                                                                        : QHostAddress::AnyIPv4),
                       quint16(number), QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)
        : socket->bind(address, quint16(number), QUdpSocket::DontShareAddress);
    if (!bound || (multicast && !socket->joinMulticastGroup(address))) {
        LogStream(this, LogLevel::Error).nospace() << "Cannot receive data messages on " << DataListenAddress.value()
                                                   << ":" << number << ": " << socket->errorString();
        delete socket;
        return false;
    }
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kReceiveBufferBytes);
    connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readPending(socket); });
    mSockets[port == ServicePortLowFrequency ? 1 : 0] = socket;
    // The port the kernel gave, which is what a sender needs when the setting is 0.
    LogStream(this, LogLevel::Info).nospace()
        << (port == ServicePortLowFrequency ? "Receiving low-frequency data messages on "
                                            : "Receiving data messages on ")
        << DataListenAddress.value() << ":" << socket->localPort();
    return true;
}

quint16 DataMessageReceiver::boundPort(ServicePort port) const
{
    const QUdpSocket* socket = mSockets[port == ServicePortLowFrequency ? 1 : 0];
    return socket ? socket->localPort() : 0;
}

void DataMessageReceiver::readPending(QUdpSocket* socket)
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        const long long now = ServiceDataListener::monotonicNow();
        if (!datagram.isValid())
            continue;
        offerDatagram(datagram.data(), now,
                      datagram.senderAddress().toString() + QLatin1Char(':') + QString::number(datagram.senderPort()));
    }
}

bool DataMessageReceiver::offerDatagram(const QByteArray& datagram, long long receiveTime, const QString& source)
{
    const DataMessageFault fault = DataMessageCodec::decode(datagram, &mMessages);
    if (fault != DataMessageFault::None) {
        mWarnings.log(LogLevel::Warn,
                      QStringLiteral("Dropped undecodable data message from ") + source + QStringLiteral(": ")
                          + DataMessageCodec::faultText(fault),
                      QString(), receiveTime);
        return false;
    }
    for (const DataMessage& message : qAsConst(mMessages)) {
        for (const QPointer<ServiceDataListener>& listener : qAsConst(mListeners)) {
            if (listener)
                listener->deliverDataMessage(message.number, message.signature, message.elements, receiveTime, source);
        }
    }
    return true;
}

void DataMessageReceiver::checkOutOfDate()
{
    // What has arrived counts before anything is called missing: after a stall of this
    // thread the check may come up before the sockets' own notifications.
    for (QUdpSocket* socket : mSockets) {
        if (socket)
            readPending(socket);
    }
    const long long now = ServiceDataListener::monotonicNow();
    mWarnings.flush(now);
    for (const QPointer<ServiceDataListener>& listener : qAsConst(mListeners)) {
        if (!listener)
            continue;
        listener->checkOutOfDate(now, ServicePortDefault);
        listener->checkOutOfDate(now, ServicePortLowFrequency);
        listener->flushWarnings(now);
    }
}

QObject* createDataMessageReceiver(const QList<QObject*>& objects, QThread* thread, bool* started)
{
    if (started)
        *started = true;
    QList<ServiceDataListener*> listeners;
    for (QObject* object : objects) {
        if (auto* listener = qobject_cast<ServiceDataListener*>(object)) {
            listeners.append(listener);
        } else if (object) {
            Logger::log(nullptr,
                        QStringLiteral("%1 is not a ServiceDataListener; it receives no data messages")
                            .arg(QString::fromLatin1(object->metaObject()->className())),
                        LogLevel::Error);
        }
    }
    if (listeners.isEmpty())
        return nullptr;
    auto* receiver = new DataMessageReceiver(listeners);
    receiver->moveToThread(thread);
    if (thread != QThread::currentThread() && !thread->isRunning()) {
        QMetaObject::invokeMethod(receiver, &DataMessageReceiver::start, Qt::QueuedConnection);
        return receiver;
    }
    // Bound before start-up goes on, so that a port that cannot be had ends it.
    bool bound = false;
    if (thread == QThread::currentThread())
        bound = receiver->start();
    else
        QMetaObject::invokeMethod(receiver, &DataMessageReceiver::start, Qt::BlockingQueuedConnection, &bound);
    if (started)
        *started = bound;
    return receiver;
}
