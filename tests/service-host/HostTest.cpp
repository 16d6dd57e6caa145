// The process as a system service sees it.
#include "AlsaTestConfig.h"
#include "CenterDisplayServiceDataValues.h"
#include "FifoDrain.h"
#include "HealthRegistry.h"
#include "HealthReport.h"
#include "JsonAnswer.h"
#include "LogCapture.h"
#include "Logger.h"
#include "NotifySocket.h"
#include "RuntimeEnv.h"
#include "ServiceProcess.h"
#include "SettingsRegistry.h"
#include "TestApplication.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

// Sets an environment variable for the processes started while it lives.
class EnvironmentVariable
{
public:
    EnvironmentVariable(const char* name, const QByteArray& value)
        : mName(name)
        , mHad(qEnvironmentVariableIsSet(name))
        , mOld(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentVariable()
    {
        if (mHad)
            qputenv(mName, mOld);
        else
            qunsetenv(mName);
    }

private:
    const char* mName;
    bool mHad;
    QByteArray mOld;
};

// A service manager's notification socket in a folder of its own, named by $NOTIFY_SOCKET
// while it lives.
struct ServiceManagerSocket
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("notify"));
    NotifySocket manager{path};
    EnvironmentVariable socket{"NOTIFY_SOCKET", path.toLocal8Bit()};
};

// What a program printed on stdout, and its exit status.
struct ProgramRun
{
    int status = -1;
    QString output;
};

ProgramRun runService(const QStringList& arguments)
{
    QProcess process;
    process.start(ServiceProcess::executable(), arguments);
    ProgramRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

httplib::Result get(int port, const std::string& path)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(10, 0);
    return client.Get(path);
}

QJsonObject health(int port)
{
    const auto answer = get(port, "/health");
    if (!answer || answer->status != 200 || answer->get_header_value("Content-Type") != "application/json")
        return QJsonObject();
    return jsonOf(answer->body);
}

// The settings part of --help: what the README's table shows.
QString settingsPart(const QString& help)
{
    const QString heading = QStringLiteral("Settings (section/name = default):\n\n");
    const int at = help.indexOf(heading);
    return at < 0 ? QString() : help.mid(at + heading.size());
}

} // namespace

TEST(SettingsReference, EverySettingIsRegisteredWithAMeaningAndListedByHelp)
{
    const std::set<QString> expected = {"data_pub/NuanceSayTextUpdate_frequency",
                                        "data_pub/NuanceSettings_frequency",
                                        "data_pub/VizoroRaroze_low_frequency",
                                        "data_pub/VizoroRaroze_rate_limit_time",
                                        "framework/alsa_config",
                                        "framework/data_listen_address",
                                        "framework/data_listen_low_frequency_port",
                                        "framework/data_listen_port",
                                        "framework/data_publish_address",
                                        "framework/data_publish_low_frequency_port",
                                        "framework/data_publish_port",
                                        "framework/initial_values",
                                        "framework/max_request_bytes",
                                        "framework/publish_low_frequency",
                                        "framework/service_address",
                                        "framework/service_port",
                                        "nav/forceCountryCode",
                                        "nav/forceMapRegion",
                                        "nuance/override_voice",
                                        "nuance/playback_margin_ms",
                                        "nuance/voice_engine_channel",
                                        "nuance/voice_engine_install_path",
                                        "nuance/volume"};
    std::set<QString> registered;
    for (const SettingsRegistry::Setting& setting : SettingsRegistry::instance()->settings()) {
        registered.insert(setting.key);
        EXPECT_FALSE(setting.meaning.trimmed().isEmpty()) << setting.key.toStdString();
        EXPECT_FALSE(setting.meaning.contains(QLatin1Char('\n'))) << setting.key.toStdString();
    }
    EXPECT_EQ(registered, expected);

    const ProgramRun help = runService({QStringLiteral("--help")});
    ASSERT_EQ(help.status, 0);
    for (const QString& key : expected) {
        const QString sectionLine = QLatin1Char('[') + key.section(QLatin1Char('/'), 0, 0) + QLatin1Char(']');
        const int sectionAt = help.output.indexOf(QLatin1Char('\n') + sectionLine + QLatin1Char('\n'));
        ASSERT_GE(sectionAt, 0) << sectionLine.toStdString();
        const int nextSection = help.output.indexOf(QStringLiteral("\n["), sectionAt + 1);
        const int nameAt = help.output.indexOf(QStringLiteral("\n  ") + key.section(QLatin1Char('/'), 1)
                                                   + QStringLiteral(" = "),
                                               sectionAt);
        EXPECT_TRUE(nameAt > sectionAt && (nextSection < 0 || nameAt < nextSection)) << key.toStdString();
    }
    EXPECT_TRUE(help.output.contains(QStringLiteral("  volume = 80\n      speech volume, 0 to 100\n")));
    EXPECT_TRUE(help.output.contains(QStringLiteral("  override_voice = (empty)\n")));
}

TEST(SettingsReference, ReadmeTableIsTheHelpOutput)
{
    QFile readme(QString::fromLocal8Bit(qgetenv("VIZORO_SOURCE_DIR")) + QStringLiteral("/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const QString opening = QStringLiteral("<!-- VizoroRaroze --help: settings -->\n```\n");
    const int start = text.indexOf(opening);
    ASSERT_GE(start, 0) << "the README's settings block is missing";
    const int end = text.indexOf(QStringLiteral("```\n"), start + opening.size());
    ASSERT_GT(end, start);
    const QString block = text.mid(start + opening.size(), end - start - opening.size());

    const ProgramRun help = runService({QStringLiteral("--help")});
    ASSERT_EQ(help.status, 0);
    EXPECT_EQ(block.toStdString(), settingsPart(help.output).toStdString())
        << "README.md: paste the settings part of `build/bin/VizoroRaroze --help` into its block";
}

TEST(SettingsReference, VersionAndPrintedConfiguration)
{
    const ProgramRun version = runService({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^VizoroRaroze \\d+\\.\\d+(\\.\\d+)?\n$")).match(version.output).hasMatch())
        << version.output.toStdString();

    // Every setting at its value, overrides included, readable back as a configuration.
    const ProgramRun printed = runService(
        {QStringLiteral("--print-config"), QStringLiteral("--set"), QStringLiteral("nuance/volume=55")});
    ASSERT_EQ(printed.status, 0);
    EXPECT_TRUE(printed.output.contains(QStringLiteral("; speech volume, 0 to 100 (default: 80)\nvolume=55\n")));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("printed.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(printed.output.toUtf8());
    file.close();
    QString error;
    ASSERT_TRUE(RuntimeEnv::instance()->parseArgs({QStringLiteral("--config"), file.fileName()}, &error));
    const QStringList keys = RuntimeEnv::instance()->storedKeys();
    EXPECT_EQ(keys.size(), int(SettingsRegistry::instance()->settings().size()));
    EXPECT_TRUE(SettingsRegistry::instance()->unknown(keys).isEmpty());
    EXPECT_EQ(RuntimeEnv::instance()->value(QStringLiteral("nuance/volume")).toString(), QStringLiteral("55"));
    EXPECT_EQ(RuntimeEnv::instance()->value(QStringLiteral("nuance/override_voice")).toString(), QString());
    RuntimeEnv::instance()->clear();
}

TEST(SettingsReference, UnknownKeysFromFileAndCommandLineWarnOnce)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("typo.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[nuance]\nvolume=70\nvolum=3\n[nav]\nforceMapRegio=EU\n");
    file.close();
    QString error;
    ASSERT_TRUE(RuntimeEnv::instance()->parseArgs({QStringLiteral("--config"), file.fileName(), QStringLiteral("--set"),
                                                   QStringLiteral("nuance/volum=4"), QStringLiteral("--set"),
                                                   QStringLiteral("framework/service_prot=1")},
                                                  &error));
    LogCapture log;
    RuntimeEnv::instance()->warnAboutUnknownKeys();
    RuntimeEnv::instance()->clear();
    QStringList warned = log.startingWith(QStringLiteral("WARN "));
    warned.sort();
    EXPECT_EQ(warned,
              QStringList(
                  {QStringLiteral(
                       "WARN unknown setting 'framework/service_prot' is ignored (see --help for the settings)"),
                   QStringLiteral("WARN unknown setting 'nav/forceMapRegio' is ignored (see --help for the settings)"),
                   QStringLiteral("WARN unknown setting 'nuance/volum' is ignored (see --help for the settings)")}));
}

TEST(SettingsReference, ServiceWithAnUnknownKeyWarnsAndStarts)
{
    ServiceProcess service(QStringLiteral("[nuance]\nvoice_engin_channel=x\n"));
    ASSERT_TRUE(service.start());
    EXPECT_EQ(service.log().filter(QStringLiteral("unknown setting")),
              QStringList(QStringLiteral(
                  "WARN unknown setting 'nuance/voice_engin_channel' is ignored (see --help for the settings)")));
    EXPECT_EQ(health(service.port()).value(QStringLiteral("voice")).toString(), QStringLiteral("ava"));
    EXPECT_EQ(service.terminate(), 0);
}

TEST(Logging, QtMessagesAreLoggerLines)
{
    LogCapture log;
    Logger::installQtMessageHandler();
    qWarning("a Qt warning %d", 1);
    qCritical("a Qt error");
    qInfo("a Qt note");
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(log.lines(),
              QStringList({QStringLiteral("WARN Qt: a Qt warning 1"), QStringLiteral("ERROR Qt: a Qt error"),
                           QStringLiteral("INFO Qt: a Qt note")}));
}

// stderr is the journal when JOURNAL_STREAM names its device and inode: a wrapper computes
// them for the pipe the test reads, as systemd does for the stream it connects.
TEST(Logging, JournalLinesCarryTheirPriorityInsteadOfATimeStamp)
{
    QTemporaryDir dir;
    const QString wrapper = dir.filePath(QStringLiteral("journal-wrapper"));
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "if [ \"$STREAM\" = match ]; then JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2); "
                 "else JOURNAL_STREAM=1:1; fi\n"
                 "export JOURNAL_STREAM\nexec \"$REAL_SERVICE\" \"$@\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EnvironmentVariable real("REAL_SERVICE", ServiceProcess::executable().toLocal8Bit());
    EnvironmentVariable executable("VIZORO_EXECUTABLE", wrapper.toLocal8Bit());

    for (const bool journal : {true, false}) {
        SCOPED_TRACE(journal ? "journal" : "other stream");
        EnvironmentVariable stream("STREAM", journal ? "match" : "other");
        ServiceProcess service(QStringLiteral("[nuance]\nvolum=3\n"));
        ASSERT_TRUE(service.start());
        EXPECT_EQ(service.terminate(), 0);
        const QStringList lines = service.log();
        ASSERT_FALSE(lines.isEmpty());
        // Other writers of stderr (a sanitizer's report, the engine's helper) are not ours.
        const QRegularExpression prefixed(QStringLiteral("^<(\\d)>(INFO|WARN|ERROR|ASSERT) "));
        const QRegularExpression bare(QStringLiteral("^(INFO|WARN|ERROR|ASSERT) "));
        int logged = 0;
        for (const QString& line : lines) {
            const auto match = prefixed.match(line);
            if (!journal) {
                // ServiceProcess took the time stamp off; nothing else precedes the level.
                EXPECT_FALSE(match.hasMatch()) << line.toStdString();
                continue;
            }
            // A time-stamped line would show here without its stamp, as a bare level.
            EXPECT_FALSE(bare.match(line).hasMatch()) << line.toStdString();
            if (!match.hasMatch())
                continue;
            ++logged;
            const QString level = match.captured(2);
            const int expected = level == QLatin1String("ERROR") ? 3
                : level == QLatin1String("WARN")                 ? 4
                : level == QLatin1String("ASSERT")               ? 2
                                                                 : 6;
            EXPECT_EQ(match.captured(1).toInt(), expected) << line.toStdString();
        }
        EXPECT_EQ(lines.filter(QStringLiteral("WARN unknown setting 'nuance/volum'")).size(), 1);
        if (journal) {
            EXPECT_GE(logged, 5);
            EXPECT_TRUE(lines.contains(
                QStringLiteral("<4>WARN unknown setting 'nuance/volum' is ignored (see --help for the settings)")));
            EXPECT_TRUE(lines
                            .filter(QRegularExpression(
                                QStringLiteral("^<6>INFO HttpServiceTransport: HTTP service transport listening on")))
                            .size()
                        == 1);
        }
    }
}

TEST(ServiceManagerNotification, ReadyOnceThePortsAnswerWithTheVoiceAsStatus)
{
    QTemporaryDir dir;
    for (const QString& path :
         {dir.filePath(QStringLiteral("notify")), QStringLiteral("@vizoro-test-%1").arg(::getpid())}) {
        SCOPED_TRACE(path.toStdString());
        NotifySocket manager(path);
        ASSERT_TRUE(manager.isOpen());
        EnvironmentVariable socket("NOTIFY_SOCKET", path.toLocal8Bit());
        ServiceProcess service;
        ASSERT_TRUE(service.start());
        const quint16 dataPort = service.dataListenPort();

        // The status may go ahead of it.
        QByteArray ready;
        for (int i = 0; i < 10 && !ready.startsWith("READY=1"); ++i)
            ready = manager.receive(60000);
        ASSERT_TRUE(ready.startsWith("READY=1")) << ready.constData();
        // The moment it says so, both its ports are taken.
        EXPECT_EQ(health(service.port()).value(QStringLiteral("voice")).toString(), QStringLiteral("ava"));
        QUdpSocket probe;
        EXPECT_FALSE(probe.bind(QHostAddress::LocalHost, dataPort)) << "the data port is not bound yet";
        // The audio path is not ready yet: the status names it, and returns to the voice once
        // the centre display reports it ready.
        EXPECT_TRUE(ready.split('\n').contains("STATUS=Degraded: audio not ready; speaking with voice ava"))
            << ready.constData();
        const QString send = ServiceProcess::programPath("VIZORO_SEND", QStringLiteral("vizoro-send"));
        ASSERT_EQ(QProcess::execute(send,
                                    {QStringLiteral("--port"), QString::number(dataPort), QStringLiteral("GUIRunState"),
                                     QStringLiteral("0=true")}),
                  0);
        QByteArray status;
        for (int i = 0; i < 10 && status != "STATUS=Speaking with voice ava"; ++i)
            status = manager.receive(10000);
        EXPECT_EQ(status, QByteArray("STATUS=Speaking with voice ava"));

        EXPECT_EQ(service.terminate(), 0);
        QByteArray stopping;
        for (int i = 0; i < 5 && !stopping.contains("STOPPING=1"); ++i)
            stopping = manager.receive(10000);
        EXPECT_EQ(stopping, QByteArray("STOPPING=1"));
    }
}

TEST(ServiceManagerNotification, WatchdogPingsAtHalfTheInterval)
{
    ServiceManagerSocket notify;
    NotifySocket& manager = notify.manager;
    ASSERT_TRUE(manager.isOpen());
    EnvironmentVariable watchdog("WATCHDOG_USEC", "400000");
    ServiceProcess service;
    ASSERT_TRUE(service.start());

    QByteArray first;
    for (int i = 0; i < 10 && first != "WATCHDOG=1"; ++i)
        first = manager.receive(30000);
    ASSERT_EQ(first, QByteArray("WATCHDOG=1"));
    while (!manager.receive(0).isEmpty()) {
    }

    // Every 200 ms: a loaded machine may delay pings, but never makes them come faster.
    QElapsedTimer clock;
    clock.start();
    int pings = 0;
    while (clock.elapsed() < 2000) {
        if (manager.receive(100) == "WATCHDOG=1")
            ++pings;
    }
    while (manager.receive(0) == "WATCHDOG=1")
        ++pings;
    EXPECT_GE(pings, 2);
    EXPECT_LE(pings, clock.elapsed() / 180 + 1); // the timer may fire a little early
    EXPECT_EQ(service.terminate(), 0);
}

// Only a session left closed by a failure is a problem: a failure that a reopen mended is
// history (the last error), and so is a device that opened again.
TEST(Health, EngineAndDeviceProblemsLastWhileTheyHold)
{
    const auto problems = [] {
        QStringList raised;
        for (const QJsonValue& problem :
             HealthRegistry::instance()->report().value(QStringLiteral("problems")).toArray())
            raised << problem.toString();
        return raised;
    };
    const QString engineProblem = QStringLiteral("engine closed after a failure");
    const QString deviceProblem = QStringLiteral("audio device failing to open");

    HealthReport::engineOpened();
    HealthReport::engineFailed(0x8000080a); // synthesis failed on the open session
    EXPECT_FALSE(problems().contains(engineProblem));
    HealthReport::engineClosed();
    EXPECT_TRUE(problems().contains(engineProblem)); // closed for the retry, or for good
    HealthReport::engineOpened();
    EXPECT_FALSE(problems().contains(engineProblem));
    const QJsonObject engine = HealthRegistry::instance()->report().value(QStringLiteral("engine")).toObject();
    EXPECT_EQ(engine.value(QStringLiteral("last_error")).toString(), QStringLiteral("0x8000080a"));
    EXPECT_FALSE(engine.value(QStringLiteral("last_error_time")).toString().isEmpty());
    HealthReport::engineClosed(); // closed on purpose (the navigation data went away)
    EXPECT_FALSE(problems().contains(engineProblem));

    HealthReport::audioDeviceFailures(3, 0);
    EXPECT_TRUE(problems().contains(deviceProblem));
    EXPECT_EQ(HealthRegistry::instance()
                  ->report()
                  .value(QStringLiteral("audio"))
                  .toObject()
                  .value(QStringLiteral("open_failures")),
              QJsonValue(3));
    HealthReport::audioDeviceFailures(0, 0);
    EXPECT_FALSE(problems().contains(deviceProblem));

    // A device that opens but fails its plays is failing, not failing to open.
    HealthReport::audioDeviceFailures(0, 2);
    EXPECT_TRUE(problems().contains(QStringLiteral("audio device failing")));
    EXPECT_FALSE(problems().contains(deviceProblem));
    HealthReport::audioDeviceFailures(0, 0);
    EXPECT_FALSE(problems().contains(QStringLiteral("audio device failing")));
}

// The status line for the service manager names the problems while there are any, and the
// voice alone once they have cleared.
TEST(Health, TheStatusLineNamesTheProblemsWhileDegraded)
{
    ServiceManagerSocket notify;
    NotifySocket& manager = notify.manager;
    ASSERT_TRUE(manager.isOpen());
    GUI_audioReady.setValue(true);
    HealthReport::voiceChosen(QStringLiteral("ava"));
    HealthReport::audioDeviceFailures(0, 1);
    HealthReport::audioDeviceFailures(1, 1);
    HealthReport::audioDeviceFailures(0, 0);
    const QList<QByteArray> expected{"STATUS=Degraded: audio device failing; speaking with voice ava",
                                     "STATUS=Degraded: audio device failing; audio device failing to open; "
                                     "speaking with voice ava",
                                     "STATUS=Speaking with voice ava"};
    QList<QByteArray> received;
    for (QByteArray line = manager.receive(2000); !line.isEmpty(); line = manager.receive(200))
        received << line;
    // The first line is whatever the status was before; only changes are sent.
    ASSERT_FALSE(received.isEmpty());
    if (received.size() == expected.size() + 1)
        received.removeFirst();
    EXPECT_EQ(received, expected);
    GUI_audioReady.setValue(false);
}

TEST(Health, DegradedUntilTheAudioPathIsReady)
{
    testApplication();
    ServiceProcess service;
    ASSERT_TRUE(service.start());
    const quint16 dataPort = service.dataListenPort();

    QJsonObject report = health(service.port());
    EXPECT_EQ(report.value(QStringLiteral("status")).toString(), QStringLiteral("degraded"));
    EXPECT_TRUE(report.value(QStringLiteral("problems")).toArray().contains(QStringLiteral("audio not ready")));
    EXPECT_EQ(report.value(QStringLiteral("audio")).toObject().value(QStringLiteral("ready")), QJsonValue(false));
    EXPECT_EQ(report.value(QStringLiteral("voice")).toString(), QStringLiteral("ava"));
    EXPECT_EQ(report.value(QStringLiteral("engine")).toObject().value(QStringLiteral("session_open")),
              QJsonValue(true));
    EXPECT_GE(report.value(QStringLiteral("uptime_s")).toDouble(-1), 0);

    // The centre display reports its audio path ready (sent again until it is seen).
    const QString send = ServiceProcess::programPath("VIZORO_SEND", QStringLiteral("vizoro-send"));
    QElapsedTimer clock;
    clock.start();
    while (report.value(QStringLiteral("status")).toString() != QLatin1String("ok") && clock.elapsed() < 30000) {
        ASSERT_EQ(QProcess::execute(send,
                                    {QStringLiteral("--port"), QString::number(dataPort), QStringLiteral("GUIRunState"),
                                     QStringLiteral("0=true")}),
                  0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        report = health(service.port());
    }
    EXPECT_EQ(report.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    EXPECT_TRUE(report.value(QStringLiteral("problems")).toArray().isEmpty());
    EXPECT_EQ(report.value(QStringLiteral("audio")).toObject().value(QStringLiteral("ready")), QJsonValue(true));
    const QJsonObject listener =
        report.value(QStringLiteral("listeners")).toObject().value(QStringLiteral("CenterDisplayService")).toObject();
    EXPECT_GE(listener.value(QStringLiteral("last_message_age_ms")).toDouble(-1), 0);
    EXPECT_EQ(listener.value(QStringLiteral("timed_out")), QJsonValue(false));

    // Its broadcasts stop: the listener times out.
    ASSERT_TRUE(service.waitForLog([](const QStringList& lines) {
        return lines.filter(QStringLiteral("Missing UDP data values for interface CenterDisplayService")).size() > 0;
    }));
    report = health(service.port());
    EXPECT_EQ(report.value(QStringLiteral("status")).toString(), QStringLiteral("degraded"));
    EXPECT_TRUE(report.value(QStringLiteral("problems"))
                    .toArray()
                    .contains(QStringLiteral("no data from CenterDisplayService")))
        << QJsonDocument(report).toJson().constData();
    EXPECT_EQ(report.value(QStringLiteral("listeners"))
                  .toObject()
                  .value(QStringLiteral("CenterDisplayService"))
                  .toObject()
                  .value(QStringLiteral("timed_out")),
              QJsonValue(true));
    EXPECT_EQ(service.terminate(), 0);
}

TEST(Health, AnsweredWhileSpeechPlays)
{
    constexpr int kBytesPerSecond = 44000;
    QTemporaryDir dir;
    FifoDrain drain(dir.filePath(QStringLiteral("announcement.fifo")), kBytesPerSecond);
    ASSERT_TRUE(drain.isOpen());
    const QString config = AlsaTestConfig::write(dir.filePath(QStringLiteral("alsa.conf")),
                                                 QStringLiteral("app_out_announcement"),
                                                 dir.filePath(QStringLiteral("announcement.fifo")));
    ServiceProcess service(QStringLiteral("alsa_config=%1\n[nuance]\nvoice_engine_install_path=%2\n")
                               .arg(config, sourceVoices()),
                           QStringLiteral("GUI_audioReady=true\n"), ServiceProcess::Speech::AsConfigured);
    ASSERT_TRUE(service.start());

    std::atomic<bool> answered{false};
    std::thread speaker([&] {
        httplib::Client client("127.0.0.1", service.port());
        client.set_read_timeout(120, 0);
        client.Post("/VizoroRaroze/sayText",
                    "{\"text\": \"In 300 metres, turn right onto the motorway, then keep left at the fork\"}",
                    "application/json");
        answered = true;
    });
    const bool playing = waitUntil([&] { return drain.consumed() > kBytesPerSecond / 2 || answered; }, 120000);
    const bool stillPlaying = !answered;
    const QJsonObject report = health(service.port());
    const bool answeredBeforeSpeechEnded = !answered;
    speaker.join();
    ASSERT_TRUE(playing);
    ASSERT_TRUE(stillPlaying) << "the speech ended before it could be observed";
    EXPECT_TRUE(answeredBeforeSpeechEnded);
    EXPECT_EQ(report.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(report.value(QStringLiteral("voice")).toString(), QStringLiteral("ava"));
    EXPECT_EQ(service.terminate(), 0);
}
