#include "PublishedPort.h"
#include "RuntimeEnv.h"
#include "TestApplication.h"
#include "VizoroRarozeDataPublisher.h"
#include "VizoroRarozeDataValues.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

constexpr quint32 kSayText = 0x57E112E0;
constexpr quint32 kSettings = 0x408EB8F4;

class DataPublisherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RuntimeEnv* env = RuntimeEnv::instance();
        env->clear();
        env->setOverride("framework/data_publish_port", QString::number(published.port()));
        env->setOverride("framework/data_publish_low_frequency_port", QString::number(lowFrequency.port()));
        env->setOverride("data_pub/NuanceSayTextUpdate_frequency", "0");
        env->setOverride("data_pub/NuanceSettings_frequency", "0");
        env->setOverride("data_pub/VizoroRaroze_low_frequency", "100000");
        env->setOverride("data_pub/VizoroRaroze_rate_limit_time", "50");
    }
    void TearDown() override { RuntimeEnv::instance()->clear(); }

    // Turns the event loop for `ms`, so that anything late would still arrive.
    static void settle(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    PublishedPort published;
    PublishedPort lowFrequency;
};

} // namespace

TEST_F(DataPublisherTest, ChangesWithinOneIntervalLeadToOneMessageWithTheirValues)
{
    VizoroRarozeDataPublisher publisher;
    ASSERT_TRUE(spinUntil([&] { return lowFrequency.received.size() == 1; })) << "the bundle at construction";

    NUANCE_ttsSpeakerName.setValue(QStringLiteral("petra"));
    NUANCE_supportedLanguages.setValue(QVariantList{"ged", "enu"});
    NUANCE_audioPlaying.setValue(true);
    NUANCE_audioPlaying.setValue(false);
    ASSERT_TRUE(
        spinUntil([&] { return !published.messages(kSettings).isEmpty() && !published.messages(kSayText).isEmpty(); }));
    settle(300);

    const auto settings = published.messages(kSettings);
    ASSERT_EQ(settings.size(), 1);
    EXPECT_EQ(settings[0].first.elements, (QVector<QVariant>{"petra", QVariantList{"ged", "enu"}}));
    const auto sayText = published.messages(kSayText);
    ASSERT_EQ(sayText.size(), 1) << "a burst within one interval is one message, with the value of its moment";
    EXPECT_EQ(sayText[0].first.elements, QVector<QVariant>{false});
    EXPECT_EQ(lowFrequency.received.size(), 1) << "no periodic message with the periods at 0";
}

TEST_F(DataPublisherTest, NoBundleWhileTheLowFrequencySettingIsNotPositive)
{
    RuntimeEnv::instance()->setOverride("framework/publish_low_frequency", "0");
    RuntimeEnv::instance()->setOverride("data_pub/VizoroRaroze_low_frequency", "50");
    VizoroRarozeDataPublisher publisher;
    EXPECT_EQ(publisher.lowFrequency(), 0);
    settle(300);
    EXPECT_TRUE(lowFrequency.received.isEmpty());

    publisher.setLowFrequency(1);
    ASSERT_TRUE(spinUntil([&] { return !lowFrequency.received.isEmpty(); }));
}

TEST_F(DataPublisherTest, ALowFrequencyPeriodOfZeroSendsOnlyTheFirstBundle)
{
    RuntimeEnv::instance()->setOverride("data_pub/VizoroRaroze_low_frequency", "0");
    VizoroRarozeDataPublisher publisher;
    ASSERT_TRUE(spinUntil([&] { return lowFrequency.received.size() == 1; }));
    settle(500);
    EXPECT_EQ(lowFrequency.received.size(), 1);
}

TEST_F(DataPublisherTest, TheSendingSocketIsBoundToTheLoopbackOnly)
{
    VizoroRarozeDataPublisher publisher;
    ASSERT_TRUE(spinUntil([&] { return lowFrequency.received.size() == 1; }));
    const ReceivedDatagram& bundle = lowFrequency.received.first();
    EXPECT_EQ(bundle.sender, QHostAddress(QHostAddress::LocalHost));
    // Bound to all interfaces, its port would be taken on every loopback address too.
    QUdpSocket neighbour;
    EXPECT_TRUE(neighbour.bind(QHostAddress(QStringLiteral("127.0.0.2")), bundle.senderPort))
        << neighbour.errorString().toStdString();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
