// Playback when the ALSA device cannot be opened, or fails after a good open: each failure
// is logged; failed opens and failures after a good open are counted apart, and the 21st
// of either in a row asks the event loop to end with status 1. A good open resets the first
// count, a play that drained the second. The device's definition comes from the merged
// configuration file, read at every open.
#include "AlsaTestConfig.h"
#include "LogCapture.h"
#include "TestApplication.h"
#include "TestPcmConfig.h"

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

    // Before each play of `steps`: 'O' the channel is undefined (the open fails), 'W' it is
    // the test PCM failing its writes, 'P' the test PCM playing. The loop's return code.
    int playSteps(const QString& steps)
    {
        const QString control = mTemp.filePath(QStringLiteral("mode"));
        QTimer::singleShot(0, [this, steps, control] {
            std::vector<short> samples(300, 1000);
            for (const QChar step : steps) {
                QFile file(alsaConfig());
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    break;
                file.write(step == QLatin1Char('O') ? QByteArray("# nothing defined\n")
                                                    : TestPcmConfig::text(QLatin1String(kChannel), control));
                file.close();
                TestPcmConfig::setMode(control, step == QLatin1Char('W') ? "EIO" : "pace");
                VoiceEngine::instance()->play(samples.data(), samples.size());
            }
            QTimer::singleShot(0, [] { QCoreApplication::exit(42); });
        });
        return QCoreApplication::exec();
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
const QString kPlayRestart = QStringLiteral("ERROR VoiceEngine: play(): the ALSA device failed while playing 20 times "
                                            "in a row, exiting with a failure to force a restart... ");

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

// Each counter counts its own failures only: neither restart line is ever logged for the
// other's, and a run mixing them ends the process only when one of them reaches 21. (The
// test before leaves the device closed; the test after expects it closed too.)
TEST_F(OpenFailureTest, OpenAndPlayFailuresAreCountedApart)
{
    const auto times = [](const char* step, int n) { return QString(QLatin1String(step)).repeated(n); };
    const struct
    {
        const char* name;
        QString steps;
        int status;
        int openRestarts;
        int playRestarts;
        int openFailures;
        int playFailures;
    } cases[] = {
        // The device is open after the first play: a failed write closes it, so that the
        // opens that follow are made.
        {"a failed write, then 21 failed opens", "W" + times("O", 21), 1, 1, 0, 21, 1},
        {"21 failed writes", times("W", 21), 1, 0, 1, 0, 21},
        {"20 failed opens, then a good open whose write fails", "W" + times("O", 20) + "W", 42, 0, 0, 0, 2},
        {"20 failed writes, then a failed open", times("W", 20) + "O", 42, 0, 0, 1, 20},
        {"alternating: the 21st failed write ends it", times("WO", 21), 1, 0, 1, 1, 21},
        {"a drained play between", times("W", 20) + "P" + times("W", 20), 42, 0, 0, 0, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(playSteps(QStringLiteral("P")), 42); // both counts start at 0
        ASSERT_EQ(VoiceEngine::instance()->consecutiveOpenFailures(), 0);
        ASSERT_EQ(VoiceEngine::instance()->consecutivePlayFailures(), 0);
        LogCapture log;
        EXPECT_EQ(playSteps(c.steps), c.status);
        EXPECT_EQ(log.count(kRestart), c.openRestarts);
        EXPECT_EQ(log.count(kPlayRestart), c.playRestarts);
        EXPECT_EQ(VoiceEngine::instance()->consecutiveOpenFailures(), c.openFailures);
        EXPECT_EQ(VoiceEngine::instance()->consecutivePlayFailures(), c.playFailures);
    }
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
