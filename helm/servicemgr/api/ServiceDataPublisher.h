#pragma once

#include "HelmServiceMgrExport.h"

#include "ServicePort.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class QUdpSocket;

// Base of the generated data publishers. A published message leaves as one UDP datagram to
// "framework/data_publish_address", on "framework/data_publish_port" for ServicePort 0 and
// "framework/data_publish_low_frequency_port" for ServicePort 1. The sending socket is bound
// to the local interface the datagrams leave by (the loopback for a loopback address).
//
// The service manager creates each publisher on the framework's publisher thread; every
// method runs there.
class HELM_SERVICEMGR_EXPORT ServiceDataPublisher : public QObject
{
    Q_OBJECT

public:
    explicit ServiceDataPublisher(const QString& service, QObject* parent = nullptr);
    ~ServiceDataPublisher() override;

    // The publisher's message buffer, emptied for the next message.
    QByteArray& getMessageBuffer();
    // Sends `bytes` as one datagram. A failure is logged ("WARN") once until a send works again.
    void publishDataMessage(unsigned int messageNumber, const QByteArray& bytes, ServicePort port);
    // Publishes the values that are not broadcast periodically.
    virtual void publishNonBroadcastValues();

    // The low-frequency bundle is sent while this is positive ("framework/publish_low_frequency").
    int lowFrequency() const { return mLowFrequency; }
    void setLowFrequency(int lowFrequency) { mLowFrequency = lowFrequency; }

    const QString& serviceName() const { return mService; }
    quint64 publishedCount() const { return mPublished; }

private:
    void openSocket();

    QString mService;
    QByteArray mBuffer;
    QHostAddress mAddress;
    quint16 mPorts[2];
    int mLowFrequency;
    quint64 mPublished = 0;
    bool mSendFailing = false;
    std::unique_ptr<QUdpSocket> mSocket;
};
