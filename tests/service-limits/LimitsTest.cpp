// The process at the machine's limits, as a supervisor and a peer see it.
#include "NotifySocket.h"
#include "PidsGroup.h"
#include "ServiceProcess.h"
#include "TestApplication.h"

#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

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

// Live (not zombie) children of `parent`, from /proc.
QList<pid_t> childrenOf(pid_t parent)
{
    QList<pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold anything but ends at the last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1].toInt() == parent)
            children << pid;
    }
    return children;
}

bool alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return !line.mid(line.lastIndexOf(')') + 2).startsWith('Z');
}

// Sends datagrams to the socket at `path` until its queue is full; how many it took.
int fillQueue(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    int sent = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        while (::send(fd, "X=1", 3, MSG_DONTWAIT) == 3)
            ++sent;
    }
    ::close(fd);
    return sent;
}

class EnvironmentVariable
{
public:
    EnvironmentVariable(const char* name, const QByteArray& value)
        : mName(name)
    {
        qputenv(name, value);
    }
    ~EnvironmentVariable() { qunsetenv(mName); }

private:
    const char* mName;
};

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
        ::kill(static_cast<pid_t>(service.processId()), c.signalNumber);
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
    ASSERT_TRUE(group.add(service.processId()));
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

TEST(Termination, EndsASynthesisThatHangsAtOnce)
{
    ServiceProcess service(QString(), kAudioReady);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(engineOpen(service));
    const pid_t servicePid = static_cast<pid_t>(service.processId());
    const QList<pid_t> helpers = childrenOf(servicePid);
    ASSERT_EQ(helpers.size(), 1);
    const pid_t helper = helpers.first();

    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "Turn left onto the main road and continue for three kilometres. ";
    std::atomic<bool> answered{false};
    std::thread speaker([&] {
        say(service.port(), text);
        answered = true;
    });
    // The copy of the helper that speaks this text, stopped in the middle: a synthesis that
    // would only end at its time limit.
    QList<pid_t> copies;
    waitUntil([&] { return !(copies = childrenOf(helper)).isEmpty() || answered; }, 30000);
    ASSERT_EQ(copies.size(), 1);
    ::kill(copies.first(), SIGSTOP);

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(service.terminate(), 0);
    const qint64 stopMs = clock.elapsed();
    speaker.join();
    RecordProperty("stop_ms", static_cast<int>(stopMs));
    EXPECT_LT(stopMs, 3000) << "the synthesis time limit is 20 s";
    EXPECT_TRUE(waitUntil([&] { return !alive(helper) && !alive(copies.first()); }, 5000));
    EXPECT_EQ(countOf(service.log(), QStringLiteral("ve_ttsProcessText2Speech failed: 8000080f")), 1);
    EXPECT_EQ(countOf(service.log(), QStringLiteral("Retrying")), 0);
}

TEST(ServiceManagerNotification, ReadyAndStoppingReachASupervisorWhoseQueueWasFull)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notify"));
    NotifySocket manager(path);
    ASSERT_TRUE(manager.isOpen());
    const int queued = fillQueue(path);
    ASSERT_GT(queued, 0);
    EnvironmentVariable socket("NOTIFY_SOCKET", path.toLocal8Bit());
    ServiceProcess service;
    ASSERT_TRUE(service.start());
    // READY=1 went out as the ports were bound, into the full queue.
    QThread::msleep(300);
    QByteArray ready;
    for (int i = 0; i < queued + 10 && !ready.startsWith("READY=1"); ++i)
        ready = manager.receive(10000);
    EXPECT_TRUE(ready.startsWith("READY=1")) << ready.constData();

    const int refilled = fillQueue(path);
    ASSERT_GT(refilled, 0);
    ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
    QByteArray stopping;
    for (int i = 0; i < refilled + 1 && stopping != "STOPPING=1"; ++i)
        stopping = manager.receive(10000);
    EXPECT_EQ(stopping, QByteArray("STOPPING=1"));
    EXPECT_EQ(service.waitForExit(), 0);
}

TEST(Settings, AnUnreadablePortEndsStartUpWithOneError)
{
    struct Case
    {
        const char* setting;
        const char* error;
    };
    const Case cases[] = {
        {"framework/service_port=45x70",
         "ERROR ServiceManager: setting framework/service_port: '45x70' is not a port number"},
        {"framework/data_listen_port=port",
         "ERROR DataMessageReceiver: setting framework/data_listen_port: 'port' is not a port number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ServiceProcess service(QString(), QString(), ServiceProcess::Speech::None);
        service.set({QString::fromLatin1(c.setting)});
        EXPECT_FALSE(service.start());
        EXPECT_EQ(service.waitForExit(), 1);
        EXPECT_EQ(service.log().filter(QRegularExpression(QStringLiteral("^(ERROR|WARN)"))),
                  QStringList(QString::fromLatin1(c.error)));
    }
}

TEST(Settings, ANonPositiveRequestLimitWarnsAndTakesTheDefault)
{
    ServiceProcess service(QString(), kAudioReady);
    service.set({QStringLiteral("framework/max_request_bytes=0")});
    ASSERT_TRUE(service.start());
    EXPECT_EQ(say(service.port(), "Turn left"), 200);
    EXPECT_EQ(say(service.port(), "Turn right"), 200);
    EXPECT_EQ(service.log().filter(QStringLiteral("WARN")),
              QStringList(QStringLiteral(
                  "WARN setting framework/max_request_bytes: 0 is below its minimum 1, using the default 65536")));
    EXPECT_EQ(service.terminate(), 0);
}

TEST(Settings, ThousandsOfUnknownKeysAreCountedNotListed)
{
    QString junk = QStringLiteral("[junk]\n");
    for (int i = 0; i < 10000; ++i)
        junk += QStringLiteral("key%1=1\n").arg(i);
    ServiceProcess service(junk, QString(), ServiceProcess::Speech::None);
    ASSERT_TRUE(service.start());
    const QStringList warned = service.log().filter(QStringLiteral("WARN"));
    EXPECT_EQ(warned.filter(QStringLiteral("WARN unknown setting 'junk/key")).size(), 5);
    EXPECT_EQ(warned.filter(QStringLiteral("WARN 9995 more unknown settings are ignored")).size(), 1);
    EXPECT_EQ(warned.size(), 6);
    EXPECT_EQ(service.terminate(), 0);
}
