#pragma once

#include "DataMessage.h"
#include "DataMessageCodec.h"
#include "LogLimiter.h"
#include "ServicePort.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class QTimer;
class QUdpSocket;
class ServiceDataListener;

// The receiving side of data messages: datagrams arriving on "framework/data_listen_port"
// (ServicePort 0) and "framework/data_listen_low_frequency_port" (ServicePort 1) at
// "framework/data_listen_address" are decoded, bundles included, and each message is
// offered to every listener. Every kCheckIntervalMs each listener is asked to check both
// ports for stopped broadcasts.
//
// A datagram that does not decode is dropped; the first one of each kind of fault from
// each sender is logged ("WARN") and later ones only summarised (LogLimiter), so a flood
// cannot fill the log. The listeners' own warnings about a message are limited per sender
// the same way: each message is delivered with its sender.
//
// The service manager moves it to the shared-memory data manager's thread; every method
// but the constructor runs there.
// Exported for the in-process tests and benchmarks of the whole program, which reach the
// transport beside the program's own objects.
class DataMessageReceiver : public QObject
{
    Q_OBJECT

public:
    static constexpr int kCheckIntervalMs = 50;

    explicit DataMessageReceiver(const QList<ServiceDataListener*>& listeners, QObject* parent = nullptr);
    ~DataMessageReceiver() override;

    // Binds both listen ports and starts the out-of-date checks. Each bound port is logged
    // ("INFO": "Receiving data messages on ADDRESS:PORT", "Receiving low-frequency data
    // messages on ADDRESS:PORT"), the port the kernel picked when the setting is 0. False,
    // with one "ERROR" line naming the address and the reason, when a port cannot be bound
    // (in use by another process, out of range); nothing is received then.
    Q_INVOKABLE bool start();

    // Decodes one datagram and offers its messages to every listener; false when dropped.
    bool offerDatagram(const QByteArray& datagram, long long receiveTime, const QString& source);
    void checkOutOfDate();

    // The bound port of `port` (0 when not bound).
    quint16 boundPort(ServicePort port) const;

private:
    bool bind(ServicePort port, int number);
    void readPending(QUdpSocket* socket);

    QList<QPointer<ServiceDataListener>> mListeners;
    QUdpSocket* mSockets[2] = {nullptr, nullptr};
    QTimer* mCheckTimer = nullptr;
    LogLimiter mWarnings{this};
    QVector<DataMessage> mMessages;
};
