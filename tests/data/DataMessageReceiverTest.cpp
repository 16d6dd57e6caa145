#include "DataMessageReceiver.h"
#include "DataMessageCodec.h"
#include "LoggedPorts.h"
#include "RuntimeEnv.h"
#include "ServiceDataListener.h"
#include "TestApplication.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUdpSocket>

namespace {

struct Offered
{
    quint32 number;
    quint32 signature;
    QVector<QVariant> elements;
    long long timestamp;
};

class RecordingListener : public ServiceDataListener
{
public:
    RecordingListener()
        : ServiceDataListener("Recording")
    {
    }
    bool processDataMessage(unsigned int messageId, unsigned int signatureHash, const QVector<QVariant>& values,
                            const long long& timestamp) override
    {
        offered.append({messageId, signatureHash, values, timestamp});
        return true;
    }
    void checkOutOfDate(const long long& now, ServicePort port) override
    {
        checks[port == ServicePortLowFrequency ? 1 : 0].append(now);
    }

    QVector<Offered> offered;
    QVector<long long> checks[2];
};

class DataMessageReceiverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RuntimeEnv::instance()->clear();
        RuntimeEnv::instance()->setOverride("framework/data_listen_port", "0");
        RuntimeEnv::instance()->setOverride("framework/data_listen_low_frequency_port", "0");
        receiver = std::make_unique<DataMessageReceiver>(QList<ServiceDataListener*>{&first, &second});
        receiver->start();
        ASSERT_NE(receiver->boundPort(ServicePortDefault), 0);
        ASSERT_NE(receiver->boundPort(ServicePortLowFrequency), 0);
    }
    void TearDown() override { RuntimeEnv::instance()->clear(); }

    void send(const QByteArray& datagram, ServicePort port, QUdpSocket* from = nullptr)
    {
        QUdpSocket own;
        QUdpSocket& socket = from ? *from : own;
        ASSERT_EQ(socket.writeDatagram(datagram, QHostAddress::LocalHost, receiver->boundPort(port)), datagram.size());
    }

    RecordingListener first;
    RecordingListener second;
    std::unique_ptr<DataMessageReceiver> receiver;
};

} // namespace

TEST_F(DataMessageReceiverTest, OffersEveryBodyToEveryListenerOnBothPorts)
{
    const long long before = ServiceDataListener::monotonicNow();
    send(DataMessageCodec::encodeBody(0x11, 0x22, {1, "a"}), ServicePortDefault);
    ASSERT_TRUE(spinUntil([&] { return first.offered.size() == 1; }, 10000));
    send(DataMessageCodec::encodeBundle({{0x33, 0x44, {true}}, {0x55, 0x66, {}}}), ServicePortLowFrequency);
    ASSERT_TRUE(spinUntil([&] { return first.offered.size() == 3; }, 10000));

    for (const RecordingListener* listener : {&first, &second}) {
        ASSERT_EQ(listener->offered.size(), 3);
        EXPECT_EQ(listener->offered[0].number, 0x11u);
        EXPECT_EQ(listener->offered[0].signature, 0x22u);
        EXPECT_EQ(listener->offered[0].elements, (QVector<QVariant>{1, "a"}));
        EXPECT_GE(listener->offered[0].timestamp, before);
        EXPECT_EQ(listener->offered[1].number, 0x33u);
        EXPECT_EQ(listener->offered[2].number, 0x55u);
        EXPECT_TRUE(listener->offered[2].elements.isEmpty());
    }
}

TEST_F(DataMessageReceiverTest, ChecksBothPortsOfEveryListenerRegularly)
{
    ASSERT_TRUE(spinUntil([&] { return second.checks[0].size() >= 5 && second.checks[1].size() >= 5; }, 10000));
    for (const RecordingListener* listener : {&first, &second}) {
        for (const QVector<long long>& checks : listener->checks) {
            for (int i = 1; i < checks.size(); ++i)
                EXPECT_GE(checks[i], checks[i - 1]);
        }
    }
}

TEST_F(DataMessageReceiverTest, UndecodableDatagramsAreDroppedWithOneWarningPerFaultAndSender)
{
    LogCapture log;
    QUdpSocket sender;
    ASSERT_TRUE(sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QString source = QStringLiteral("127.0.0.1:%1").arg(sender.localPort());
    for (int i = 0; i < 50; ++i) {
        send(QByteArray::fromHex("00000007"), ServicePortDefault, &sender);
        send(QByteArray::fromHex("000000000000"), ServicePortLowFrequency, &sender);
    }
    const QByteArray good = DataMessageCodec::encodeBody(1, 2, {});
    send(good, ServicePortDefault, &sender);
    ASSERT_TRUE(spinUntil([&] { return first.offered.size() == 1; }, 10000));

    const QStringList expected{
        "WARN DataMessageReceiver: Dropped undecodable data message from " + source + ": unknown format",
        "WARN DataMessageReceiver: Dropped undecodable data message from " + source + ": truncated",
    };
    QStringList lines = log.lines();
    lines.sort();
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(lines, sorted);

    // Another sender is told about once again.
    send(QByteArray::fromHex("00000007"), ServicePortDefault);
    ASSERT_TRUE(spinUntil([&] { return log.lines().size() == 3; }, 10000));
    EXPECT_EQ(first.offered.size(), 1) << "no undecodable datagram reaches a listener";
}

// The ports the kernel picked for settings of 0 are logged, one line each: the way a sender
// learns where to send.
TEST(DataMessageReceiverStartUp, LogsEachBoundPort)
{
    RuntimeEnv::instance()->clear();
    RuntimeEnv::instance()->setOverride("framework/data_listen_port", "0");
    RuntimeEnv::instance()->setOverride("framework/data_listen_low_frequency_port", "0");
    LogCapture log;
    RecordingListener listener;
    DataMessageReceiver receiver({&listener});
    ASSERT_TRUE(receiver.start());
    const quint16 port = receiver.boundPort(ServicePortDefault);
    const quint16 lowFrequencyPort = receiver.boundPort(ServicePortLowFrequency);
    EXPECT_EQ(
        log.lines(),
        (QStringList{QStringLiteral("INFO DataMessageReceiver: Receiving data messages on 127.0.0.1:%1").arg(port),
                     QStringLiteral("INFO DataMessageReceiver: Receiving low-frequency data messages on 127.0.0.1:%1")
                         .arg(lowFrequencyPort)}));

    LoggedPorts logged;
    logged.read(log.lines());
    EXPECT_EQ(logged.data(), port);
    EXPECT_EQ(logged.dataLowFrequency(), lowFrequencyPort);
    RuntimeEnv::instance()->clear();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
