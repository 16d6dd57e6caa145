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

// Datagrams recorded from the publisher as it wrote its messages by hand, byte by byte:
// whoever writes them must write exactly these bytes, which the vehicle's receivers read.
namespace recorded {

// body, 3 variants: uint message number, uint signature, then the elements
const char* const kSayTextHeader = "00000000"
                                   "00000003"
                                   "00000003"
                                   "0057e112e0"
                                   "00000003"
                                   "00801517aa";
const char* const kSettingsHeader = "00000000"
                                    "00000004"
                                    "00000003"
                                    "00408eb8f4"
                                    "00000003"
                                    "00801517aa";
// An invalid variant: type 0, null, and the null string written behind it.
const char* const kInvalid = "00000000"
                             "01"
                             "ffffffff";
const char* const kTrue = "00000001"
                          "00"
                          "01";
// "petra", then the list {"ged", int 5}
const char* const kPetra = "0000000a"
                           "00"
                           "0000000a"
                           "00700065007400720061";
const char* const kGedAnd5 = "00000009"
                             "00"
                             "00000002"
                             "0000000a"
                             "00"
                             "00000006"
                             "006700650064"
                             "00000002"
                             "00"
                             "00000005";
// bundle of 2 bodies
const char* const kBundleHeader = "00000002"
                                  "00000002";

} // namespace recorded

TEST_F(DataPublisherTest, WritesTheRecordedBytes)
{
    struct Case
    {
        const char* what;
        QVariant audioPlaying;
        QVariant speakerName;
        QVariant languages;
        std::string sayText;
        std::string settings;
    };
    using namespace recorded;
    const Case cases[] = {
        {"values not valid", QVariant(), QVariant(), QVariant(), std::string(kSayTextHeader) + kInvalid,
         std::string(kSettingsHeader) + kInvalid + kInvalid},
        {"values set", true, QStringLiteral("petra"), QVariantList{"ged", 5}, std::string(kSayTextHeader) + kTrue,
         std::string(kSettingsHeader) + kPetra + kGedAnd5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written before the publisher connects to them, so that no change sends a message.
        NUANCE_audioPlaying.setValue(c.audioPlaying);
        NUANCE_ttsSpeakerName.setValue(c.speakerName);
        NUANCE_supportedLanguages.setValue(c.languages);
        published.received.clear();
        lowFrequency.received.clear();
        {
            VizoroRarozeDataPublisher publisher;
            publisher.publishNuanceSayTextUpdateMessage();
            publisher.publishNuanceSettingsMessage();
            ASSERT_TRUE(spinUntil([&] { return lowFrequency.received.size() == 1 && published.received.size() == 2; }));
        }
        EXPECT_EQ(published.received[0].bytes.toHex().toStdString(), c.sayText);
        EXPECT_EQ(published.received[1].bytes.toHex().toStdString(), c.settings);
        EXPECT_EQ(lowFrequency.received[0].bytes.toHex().toStdString(), kBundleHeader + c.sayText + c.settings);
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
