// Playback when the ALSA device cannot be opened: each failure is logged, the 21st in a
// row asks the event loop to end with status 1, and a successful open resets the count.
// The device's definition comes from the merged configuration file, read at every open.
#include "AlsaTestConfig.h"
#include "LogCapture.h"
#include "TestApplication.h"

#include "CenterDisplayServiceDataValues.h"
#include "Finalizer.h"
#include "RuntimeEnv.h"
#include "VoiceEngine.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr char kChannel[] = "vizoro_failing_out";

class OpenFailureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        RuntimeEnv::instance()->setOverride(QStringLiteral("framework/alsa_config"), alsaConfig());
        RuntimeEnv::instance()->setOverride(QStringLiteral("nuance/voice_engine_channel"), QLatin1String(kChannel));
        GUI_audioReady.setValue(true);
    }

    QString alsaConfig() const { return mTemp.filePath(QStringLiteral("alsa.conf")); }
    QString rawOutput() const { return mTemp.filePath(QStringLiteral("out.raw")); }

    void defineChannel(bool defined)
    {
        QFile file(alsaConfig());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(defined ? AlsaTestConfig::text(QLatin1String(kChannel), rawOutput())
                           : QByteArray("# nothing defined\n"));
    }

    // Plays `times` blocks from inside the event loop; the loop's return code.
    int playInLoop(int times)
    {
        QTimer::singleShot(0, [times] {
            std::vector<short> samples(3000, 1000);
            for (int i = 0; i < times; ++i)
                VoiceEngine::instance()->play(samples.data(), samples.size());
            QTimer::singleShot(0, [] { QCoreApplication::exit(42); });
        });
        return QCoreApplication::exec();
    }

    static QTemporaryDir mTemp;
};

QTemporaryDir OpenFailureTest::mTemp;

const QString kFailed = QStringLiteral("ERROR VoiceEngine: Failed to open the ALSA device ");
const QString kRestart = QStringLiteral("ERROR VoiceEngine: play(): failed to open the ALSA device 20 times in a row, "
                                        "exiting with a failure to force a restart... ");

// Ends the tests as the process ends: the finaliser deletes the voice engine and joins its
// worker thread, which would otherwise still be running while the process unloads.
class ShutdownEnvironment : public testing::Environment
{
public:
    void TearDown() override { Finalizer::instance()->finalize(); }
};

const auto* const gShutdown = testing::AddGlobalTestEnvironment(new ShutdownEnvironment);

} // namespace

TEST_F(OpenFailureTest, TwentyFailuresAreLoggedTheTwentyFirstEndsTheLoop)
{
    defineChannel(false);
    ASSERT_NE(VoiceEngine::instance(), nullptr);
    LogCapture log;
    EXPECT_EQ(playInLoop(20), 42);
    EXPECT_EQ(log.count(kFailed), 20);
    EXPECT_EQ(log.count(kRestart), 0);
    EXPECT_EQ(VoiceEngine::instance()->consecutiveOpenFailures(), 20);

    log.clear();
    EXPECT_EQ(playInLoop(1), 1);
    EXPECT_EQ(log.lines().filter(QRegularExpression(QStringLiteral("^ERROR "))), (QStringList{kRestart, kFailed}));
    // libasound's own account of the failure is logged as a whole line too.
    EXPECT_EQ(
        log.lines().filter(QRegularExpression(QStringLiteral("^WARN ALSA: Unknown PCM vizoro_failing_out"))).size(), 1)
        << log.lines().join(QLatin1Char('\n')).toStdString();

    log.clear();
    EXPECT_EQ(playInLoop(2), 1);
    EXPECT_EQ(log.count(kRestart), 2);
}

TEST_F(OpenFailureTest, ASuccessfulOpenResetsTheCountAndTheDeviceStaysOpen)
{
    defineChannel(true);
    LogCapture log;
    EXPECT_EQ(playInLoop(1), 42);
    EXPECT_EQ(VoiceEngine::instance()->consecutiveOpenFailures(), 0);
    EXPECT_EQ(QFileInfo(rawOutput()).size(), 3000 * 2);

    // Without the definition a new open would fail: the second block is played on the
    // device that stayed open (prepared again, not reopened).
    defineChannel(false);
    log.clear();
    EXPECT_EQ(playInLoop(1), 42);
    EXPECT_EQ(log.count(kFailed), 0);
    EXPECT_EQ(log.lines(), (QStringList{"INFO VoiceEngine: write finished ", "INFO VoiceEngine: drained "}));
    EXPECT_EQ(QFileInfo(rawOutput()).size(), 2 * 3000 * 2);
}
