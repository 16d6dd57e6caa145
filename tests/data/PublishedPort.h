#pragma once

#include "DataMessageCodec.h"
#include "ServiceDataListener.h"

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QPair>
#include <QUdpSocket>
#include <QVector>

struct ReceivedDatagram
{
    QByteArray bytes;
    long long time; // ms of the monotonic clock, as the processes under test use it
    QHostAddress sender;
    quint16 senderPort;
};

// A UDP port of the test's own, receiving what the process publishes there.
class PublishedPort
{
public:
    PublishedPort()
    {
        mSocket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&mSocket, &QUdpSocket::readyRead, [this] {
            while (mSocket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = mSocket.receiveDatagram();
                received.append({datagram.data(), ServiceDataListener::monotonicNow(), datagram.senderAddress(),
                                 quint16(datagram.senderPort())});
            }
        });
    }
    quint16 port() const { return mSocket.localPort(); }

    // The decoded messages of every datagram so far, with their receive times.
    QVector<QPair<DataMessage, long long>> messages(quint32 number) const
    {
        QVector<QPair<DataMessage, long long>> found;
        for (const ReceivedDatagram& datagram : received) {
            QVector<DataMessage> decoded;
            DataMessageCodec::decode(datagram.bytes, &decoded);
            for (const DataMessage& message : decoded) {
                if (message.number == number)
                    found.append({message, datagram.time});
            }
        }
        return found;
    }

    QVector<ReceivedDatagram> received;

private:
    QUdpSocket mSocket;
};
