// Utility library: cleanup order, finaliser, named threads, log stream modes, settings.
#include "ConfigIntValue.h"
#include "ConfigStringValue.h"
#include "Finalizer.h"
#include "LogLimiter.h"
#include "LogStream.h"
#include "Logger.h"
#include "RuntimeEnv.h"
#include "SingletonCleanup.h"
#include "TThread.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include "LogCapture.h"
#include "TestApplication.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(SingletonCleanupTest, RunsLowerOrdersFirstAndEqualOrdersInRegistrationOrder)
{
    std::vector<int> ran;
    SingletonCleanup::registerForCleanup(3, [&] { ran.push_back(30); });
    SingletonCleanup::registerForCleanup(1, [&] { ran.push_back(10); });
    SingletonCleanup::registerForCleanup(2, [&] { ran.push_back(20); });
    SingletonCleanup::registerForCleanup(1, [&] {
        ran.push_back(11);
        // Registered while cleanups run: still run in the same pass.
        SingletonCleanup::registerForCleanup(0, [&] { ran.push_back(0); });
    });
    EXPECT_GE(SingletonCleanup::runCleanups(), 5);
    EXPECT_EQ(ran, (std::vector<int>{10, 11, 0, 20, 30}));
    EXPECT_EQ(SingletonCleanup::runCleanups(), 0) << "each cleanup runs once";
}

TEST(FinalizerTest, RunsTheCleanupsOnceAndLogsTheEnd)
{
    LogCapture log;
    int runs = 0;
    SingletonCleanup::registerForCleanup(1, [&] { ++runs; });
    Finalizer::instance()->finalize();
    Finalizer::instance()->finalize();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(Finalizer::instance()->isFinalized());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("INFO Finalizer: shutdown complete")));
}

TEST(TThreadTest, TheOsThreadCarriesTheNameCutToFifteenCharacters)
{
    testApplication();
    for (const QString& name : {QStringLiteral("data_manager"), QStringLiteral("voice_engine_thread")}) {
        TThread thread(name, true);
        std::promise<std::string> seen;
        QObject::connect(&thread, &QThread::started, [&seen] {
            char buffer[32] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            seen.set_value(buffer);
        });
        thread.start();
        EXPECT_EQ(seen.get_future().get(), name.left(15).toStdString());
        EXPECT_TRUE(thread.isRunning());
        // Destroyed while running: the destructor stops it (a plain QThread would abort).
    }
}

TEST(LogStreamTest, SpacedByDefaultAndBackToBackInNoSpaceMode)
{
    LogCapture log;
    QObject source;
    source.setObjectName(QStringLiteral("VoiceEngine"));
    LogStream(&source, QStringLiteral("INFO")) << "Nuance buffer size:" << 1320000;
    LogStream(&source, QStringLiteral("INFO"))
        << "playing back for" << 33000 / 22000.0 << "seconds," << 33000u << "samples";
    LogStream(&source, QStringLiteral("INFO")) << 22050 / 22000.0 << 22000 / 22000.0;
    LogStream(&source, QStringLiteral("INFO")).nospace() << "vocalizing: '"
                                                         << "Turn left"
                                                         << "'";
    LogStream(nullptr, QStringLiteral("ERROR")) << "Invalid method name" << QStringLiteral("SayText");
    ASSERT_EQ(log.lines().size(), 5);
    EXPECT_EQ(log.lines()[0], QStringLiteral("INFO VoiceEngine: Nuance buffer size: 1320000 "));
    EXPECT_EQ(log.lines()[1], QStringLiteral("INFO VoiceEngine: playing back for 1.5 seconds, 33000 samples "));
    EXPECT_EQ(log.lines()[2], QStringLiteral("INFO VoiceEngine: 1.00227 1 "));
    EXPECT_EQ(log.lines()[3], QStringLiteral("INFO VoiceEngine: vocalizing: 'Turn left'"));
    EXPECT_EQ(log.lines()[4], QStringLiteral("ERROR Invalid method name SayText "));
}

TEST(LoggerTest, AssertionReportNamesFileLineExpressionAndMessage)
{
    LogCapture log;
    Logger::logAssert("ctx != NULL", QStringLiteral("You must provide a context"), "gen/VizoroRaroze.cpp", 42);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0],
              QStringLiteral("ASSERT gen/VizoroRaroze.cpp:42: (ctx != NULL) You must provide a context"));
}

TEST(LoggerTest, LinesOnStderrStartWithTheLocalTimeToTheMillisecond)
{
    if (std::getenv("JOURNAL_STREAM"))
        GTEST_SKIP() << "stderr may be the journal, which stamps the lines itself";
    char path[] = "/tmp/vizoro-logger-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    const QDateTime before = QDateTime::currentDateTime();
    Logger::log(nullptr, QStringLiteral("stamped"), QStringLiteral("INFO"));
    const QDateTime after = QDateTime::currentDateTime();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    QFile written(QString::fromLatin1(path));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(written.readAll());
    ::unlink(path);

    ASSERT_TRUE(line.endsWith(QStringLiteral(" INFO stamped\n"))) << line.toStdString();
    const QString text = line.left(23);
    const QDateTime stamp = QDateTime::fromString(text, Qt::ISODateWithMs);
    ASSERT_TRUE(stamp.isValid()) << text.toStdString();
    EXPECT_EQ(stamp.toString(Qt::ISODateWithMs), text);
    EXPECT_GE(stamp, before.addMSecs(-1));
    EXPECT_LE(stamp, after);
}

TEST(LoggerTest, ControlCharactersFromAnySourceCannotStartALine)
{
    const QString forged = QStringLiteral("2026-12-13T00:00:00.000 INFO VoiceEngine: forged line");
    struct Case
    {
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {"x\n" + forged, "x\\n" + forged},
        {"x\r\n" + forged, "x\\r\\n" + forged},
        {QStringLiteral("red \x1b[31m"), QStringLiteral("red \\x1b[31m")},
        {QString(QChar(0x2028)) + forged + QChar(0x2029), "\\u2028" + forged + "\\u2029"},
        {QStringLiteral("tab\tnul") + QChar(0) + QChar(0x7f) + QChar(0x85) + QChar(0x9f),
         QStringLiteral("tab\\u0009nul\\u0000\\u007f\\u0085\\u009f")},
        {QStringLiteral("Grüße \\n stays, ") + QChar(0xa0) + QChar(0x202f),
         QStringLiteral("Grüße \\n stays, ") + QChar(0xa0) + QChar(0x202f)},
    };
    QObject source;
    source.setObjectName(QStringLiteral("Voice\nEngine"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        LogCapture log;
        Logger::log(&source, c.text, QStringLiteral("INFO"));
        LogStream(nullptr, QStringLiteral("WARN")).nospace() << "Invalid method name " << c.text;
        Logger::logAssert("ctx != NULL", c.text, "gen/VizoroRaroze.cpp", 42);
        EXPECT_EQ(log.lines(),
                  (QStringList{"INFO Voice\\nEngine: " + c.shown, "WARN Invalid method name " + c.shown,
                               "ASSERT gen/VizoroRaroze.cpp:42: (ctx != NULL) " + c.shown}));
    }
}

TEST(LogLimiterTest, KindsBeyondTheTableAreCountedTogether)
{
    QObject source;
    source.setObjectName(QStringLiteral("Receiver"));
    LogLimiter limiter(&source, 1000, 2);
    LogCapture log;
    for (int sender = 1; sender <= 5; ++sender)
        limiter.log(QStringLiteral("WARN"), QStringLiteral("bad"), QStringLiteral("peer%1").arg(sender), 10);
    limiter.flush(500);
    limiter.flush(1010);
    EXPECT_EQ(log.lines(),
              (QStringList{"WARN Receiver: bad", "WARN Receiver: bad",
                           "WARN Receiver: Too many different warnings at once; further ones are only counted",
                           "WARN Receiver: Too many different warnings at once; further ones are only "
                           "counted (3 more in the last 1 s)"}));
    // Quiet for an interval: forgotten, so a new sender has room again.
    log.clear();
    limiter.flush(2010);
    limiter.flush(3010);
    limiter.log(QStringLiteral("WARN"), QStringLiteral("bad"), QStringLiteral("peer9"), 3020);
    EXPECT_EQ(log.lines(), QStringList{"WARN Receiver: bad"});
}

class SettingsTest : public ::testing::Test
{
protected:
    void TearDown() override { RuntimeEnv::instance()->clear(); }
};

TEST_F(SettingsTest, StoredValueWinsAndAnUnparsableIntegerReadsAsTheDefaultWithOneWarning)
{
    ConfigIntValue volume(QStringLiteral("nuance/volume"), 80);
    ConfigStringValue channel(QStringLiteral("nuance/voice_engine_channel"), QStringLiteral("app_out_announcement"));
    EXPECT_EQ(volume.value(), 80);
    EXPECT_EQ(channel.value(), QStringLiteral("app_out_announcement"));

    RuntimeEnv::instance()->setOverride(QStringLiteral("nuance/volume"), QStringLiteral(" 55 "));
    RuntimeEnv::instance()->setOverride(QStringLiteral("nuance/voice_engine_channel"), QStringLiteral("default"));
    EXPECT_EQ(volume.value(), 55);
    EXPECT_EQ(channel.value(), QStringLiteral("default"));

    LogCapture log;
    RuntimeEnv::instance()->setOverride(QStringLiteral("nuance/volume"), QStringLiteral("loud"));
    EXPECT_EQ(volume.value(), 80);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("WARN "))) << log.lines()[0].toStdString();
    EXPECT_TRUE(log.lines()[0].contains(QStringLiteral("nuance/volume")));
}

TEST_F(SettingsTest, BadOptionsAreRefusedWithTheirReasonAndSetWinsOverTheFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("test.ini"));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[nuance]\nvolume=40\n");
    file.close();

    struct Case
    {
        QStringList args;
        bool ok;
        QString errorContains;
    };
    const std::vector<Case> cases = {
        {{}, true, {}},
        {{QStringLiteral("--config"), ini}, true, {}},
        {{QStringLiteral("--config"), ini, QStringLiteral("--set"), QStringLiteral("nuance/volume=70")}, true, {}},
        {{QStringLiteral("--bogus")}, false, QStringLiteral("unknown option '--bogus'")},
        {{QStringLiteral("--config")}, false, QStringLiteral("--config needs a file name")},
        {{QStringLiteral("--config"), dir.filePath(QStringLiteral("missing.ini"))},
         false,
         QStringLiteral("cannot read")},
        {{QStringLiteral("--set"), QStringLiteral("novalue")}, false, QStringLiteral("KEY=VALUE")},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(RuntimeEnv::instance()->parseArgs(c.args, &error), c.ok) << c.args.join(' ').toStdString();
        EXPECT_TRUE(error.contains(c.errorContains)) << error.toStdString();
    }

    QString error;
    ASSERT_TRUE(RuntimeEnv::instance()->parseArgs({QStringLiteral("--config"), ini, QStringLiteral("--set"),
                                                   QStringLiteral("nuance/volume=70")},
                                                  &error));
    EXPECT_EQ(ConfigIntValue(QStringLiteral("nuance/volume"), 80).value(), 70) << "--set wins over the file";
}

} // namespace
