// The process at the machine's limits, as a supervisor and a peer see it.
#include "PidsGroup.h"
#include "ServiceProcess.h"
#include "TestApplication.h"

#include <httplib.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kAudioReady = QStringLiteral("GUI_audioReady=true\n");

// The status of a sayText, or -1 when nothing was answered.
int say(int port, const std::string& text)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(120, 0);
    const auto answer = client.Post("/VizoroRaroze/sayText", "{\"text\": \"" + text + "\"}", "application/json");
    return answer ? answer->status : -1;
}

bool healthAnswers(int port)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(10, 0);
    const auto answer = client.Get("/health");
    return answer && answer->status == 200;
}

int countOf(const QStringList& lines, const QString& text)
{
    return lines.filter(text).size();
}

bool engineOpen(ServiceProcess& service)
{
    return service.waitForLog(
        [](const QStringList& lines) { return countOf(lines, QStringLiteral("Nuance initialized")) > 0; });
}

} // namespace

TEST(StraySignals, EachIsLoggedOnceAndTheServiceSpeaksOn)
{
    struct Case
    {
        int signalNumber;
        const char* line;
    };
    const Case cases[] = {
        {SIGHUP, "INFO SIGHUP received: there is nothing to reload, carrying on"},
        {SIGUSR1, "INFO SIGUSR1 received and ignored"},
        {SIGUSR2, "INFO SIGUSR2 received and ignored"},
        {SIGALRM, "INFO SIGALRM received and ignored"},
    };
    ServiceProcess service(QString(), kAudioReady);
    ASSERT_TRUE(service.start());
    int spoken = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ::kill(static_cast<pid_t>(service.pid()), c.signalNumber);
        const QString line = QString::fromLatin1(c.line);
        EXPECT_TRUE(service.waitForLog([&](const QStringList& lines) { return lines.contains(line); }, 0, 10000));
        ASSERT_EQ(say(service.port(), "Turn left"), 200);
        ++spoken;
        EXPECT_TRUE(service.waitForLog(
            [&](const QStringList& lines) { return countOf(lines, QStringLiteral("drained")) == spoken; }));
        EXPECT_EQ(service.log().count(line), 1);
    }
    EXPECT_EQ(service.log().filter(QRegularExpression(QStringLiteral("^(WARN|ERROR|ASSERT)"))), QStringList());
    EXPECT_EQ(service.terminate(), 0);
}

TEST(OutOfThreads, AtStartUpTheProcessEndsWithOneErrorOrRunsWhole)
{
    PidsGroup probe;
    if (!probe.unavailable().isEmpty())
        GTEST_SKIP() << "cannot limit the service's threads: " << probe.unavailable().toStdString();
    // The sanitizers' own tasks at exit need threads too.
    qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":detect_leaks=0");

    bool startedWhole = false;
    for (int tasks = 1; tasks <= 40 && !startedWhole; ++tasks) {
        SCOPED_TRACE(tasks);
        PidsGroup group;
        ASSERT_TRUE(group.setMax(tasks));
        ServiceProcess service(QString(), kAudioReady);
        service.wrapIn({QStringLiteral("/bin/sh"), QStringLiteral("-c"), group.enterAndExec(), QStringLiteral("sh")});
        if (service.start()) {
            // Whatever it started without (the engine's helper) is reported, and it answers.
            EXPECT_TRUE(healthAnswers(service.port()));
            startedWhole = countOf(service.log(), QStringLiteral("Nuance initialized")) > 0;
            group.lift();
            EXPECT_EQ(service.terminate(), 0);
            continue;
        }
        // Not a hang, not a crash: one line that says what was missing, and status 1.
        EXPECT_EQ(service.waitForExit(20000), 1);
        const QStringList errors = service.log().filter(QRegularExpression(QStringLiteral("^ERROR")));
        EXPECT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(service.log().filter(QStringLiteral("ASSERT")), QStringList());
    }
    EXPECT_TRUE(startedWhole);
}

TEST(OutOfThreads, WhileRunningPlaybackFailsAndTheServiceStaysUp)
{
    PidsGroup group;
    if (!group.unavailable().isEmpty())
        GTEST_SKIP() << "cannot limit the service's threads: " << group.unavailable().toStdString();
    ServiceProcess service(QString(), kAudioReady);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(engineOpen(service));
    // Not one task more than it has: the engine's helper runs outside the group, so the text
    // is synthesised, and playback needs a thread of its own.
    ASSERT_TRUE(group.add(service.pid()));
    ASSERT_TRUE(group.setMax(group.current()));

    EXPECT_EQ(say(service.port(), "Turn left"), 200);
    EXPECT_TRUE(service.waitForLog([](const QStringList& lines) {
        return countOf(lines, QStringLiteral("ERROR VoiceEngine: Failed to open the ALSA device")) > 0;
    }));
    EXPECT_TRUE(service.isRunning());
    EXPECT_TRUE(healthAnswers(service.port()));
    EXPECT_EQ(countOf(service.log(), QStringLiteral("WARN open: cannot start a thread for the device")), 1);

    ASSERT_TRUE(group.lift());
    EXPECT_EQ(say(service.port(), "Turn left"), 200);
    EXPECT_TRUE(
        service.waitForLog([](const QStringList& lines) { return countOf(lines, QStringLiteral("drained")) == 1; }));
    EXPECT_EQ(service.terminate(), 0);
}
