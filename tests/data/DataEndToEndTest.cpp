#include "AlsaTestConfig.h"
#include "FifoDrain.h"
#include "PublishedPort.h"
#include "ServiceProcess.h"
#include "TestApplication.h"
#include "TestSupport.h"

#include <httplib.h>

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

constexpr quint32 kSayText = 0x57E112E0;
constexpr quint32 kSettings = 0x408EB8F4;
constexpr quint32 kCenterSignature = 0x24973F7D;
constexpr quint32 kVehicleSignature = 0x2D968419;
constexpr quint32 kGUIOptions = 0xB8C96D77;
constexpr quint32 kGUIRunState = 0xEA27E4B3;
constexpr quint32 kVehicleConfig = 0x1DA57A08;

// Worked out by hand from the format tables: the bundle after start-up, while
// NUANCE_audioPlaying has never been set, the voice chosen for the default language is "ava"
// and no language is installed (NUANCE_supportedLanguages unset).
const char* const kFirstBundle = "00000002 00000002"
                                 " 00000000 00000003 00000003 00 57E112E0 00000003 00 801517AA 00000000 01 FFFFFFFF"
                                 " 00000000 00000004 00000003 00 408EB8F4 00000003 00 801517AA"
                                 "   0000000A 00 00000006 0061 0076 0061 00000000 01 FFFFFFFF";
// The same with the initial values NUANCE_audioPlaying true and GUI_navLanguage German, for
// which the voice "petra" is chosen.
const char* const kInitialBundle = "00000002 00000002"
                                   " 00000000 00000003 00000003 00 57E112E0 00000003 00 801517AA 00000001 00 01"
                                   " 00000000 00000004 00000003 00 408EB8F4 00000003 00 801517AA"
                                   "   0000000A 00 0000000A 0070 0065 0074 0072 0061 00000000 01 FFFFFFFF";
const char* const kSayTextUnset = "00000000 00000003 00000003 00 57E112E0 00000003 00 801517AA 00000000 01 FFFFFFFF";

QVector<QVariant> elements(int count, int index, const QVariant& value)
{
    QVector<QVariant> values(count);
    if (index >= 0)
        values[index] = value;
    return values;
}

// The service, or the harness built from its objects, with nothing to speak, publishing to
// two ports of the test and listening on data ports it names in its log.
class PublishingProcess : public ServiceProcess
{
public:
    // `initialValues`: the initial data values file's text, when not empty.
    PublishingProcess(const QString& program, const QStringList& settings, const QString& initialValues = QString())
        : ServiceProcess(QString(), initialValues, Speech::None)
    {
        setProgram(program);
        publishTo(published.port(), publishedLowFrequency.port());
        set(settings);
    }

    int countLines(const QString& line) { return log().count(line); }

    // Sends `datagram` to the data listen port until `effect` holds: the receiver is set up
    // asynchronously after start-up.
    bool sendUntil(const QByteArray& datagram, const std::function<bool()>& effect)
    {
        QUdpSocket socket;
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            socket.writeDatagram(datagram, QHostAddress::LocalHost, dataListenPort());
            if (spinUntil(effect, 300))
                return true;
        }
        return false;
    }

    PublishedPort published;
    PublishedPort publishedLowFrequency;
};

// A program of the build: the service, its data harness, its tools.
QString program(const char* name)
{
    return qEnvironmentVariable("VIZORO_BINARY_DIR") + QStringLiteral("/bin/") + QLatin1String(name);
}

// vizoro-watch on a port the kernel picks: the tool names it on standard error once it
// listens, so the service can publish there from its first bundle on.
quint16 startWatchTool(QProcess& watch, const QStringList& arguments)
{
    watch.start(program("vizoro-watch"), QStringList{"--port", "0"} + arguments);
    if (!watch.waitForStarted(10000))
        return 0;
    static const QByteArray kListening = "vizoro-watch: listening on port ";
    QByteArray said;
    const QDeadlineTimer deadline(10000);
    watch.setReadChannel(QProcess::StandardError);
    while (!said.contains('\n') && watch.waitForReadyRead(int(deadline.remainingTime())))
        said += watch.readAllStandardError();
    watch.setReadChannel(QProcess::StandardOutput);
    return said.startsWith(kListening) ? quint16(said.mid(kListening.size()).trimmed().toUInt()) : 0;
}

// The centre display and the vehicle as they broadcast: one vizoro-send --every per message,
// at the message's own period, to `port`. Each sender must end cleanly when stopped.
class Broadcasts
{
public:
    struct Message
    {
        const char* name;
        int periodMs;
        QStringList elements;
    };

    Broadcasts(quint16 port, const QVector<Message>& messages)
    {
        for (const Message& message : messages) {
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(program("vizoro-send"),
                           QStringList{"--port", QString::number(port), "--every", QString::number(message.periodMs),
                                       message.name}
                               + message.elements);
            mSenders.push_back(std::move(process));
        }
    }
    ~Broadcasts() { stop(); }

    bool started() const
    {
        for (const auto& sender : mSenders) {
            if (sender->state() != QProcess::Running)
                return false;
        }
        return true;
    }

    // SIGTERM to every sender; true when each ended with status 0.
    bool stop()
    {
        bool clean = true;
        for (const auto& sender : mSenders) {
            if (sender->state() == QProcess::NotRunning)
                continue;
            sender->terminate();
            if (!sender->waitForFinished(10000)) {
                sender->kill();
                sender->waitForFinished(5000);
                clean = false;
            }
            clean = clean && sender->exitStatus() == QProcess::NormalExit && sender->exitCode() == 0;
        }
        mSenders.clear();
        return clean;
    }

private:
    std::vector<std::unique_ptr<QProcess>> mSenders;
};

// Spanish navigation in the EU map region, in Spain: the voice is "marisol"; the fallback
// region of a vehicle value that went invalid would give "paulina".
const QVector<Broadcasts::Message> kVehicleTraffic = {
    {"VehicleVolatile2", 250, {}},
    {"VehicleAssistStatus", 2000, {}},
    {"VehiclePowerStatus", 500, {}},
    {"VehicleStableBasics", 2000, {}},
    {"Vehicle", 2000, {}},
    {"VehicleSecurity", 10000, {}},
    {"VehicleConfig", 1000, {"28=EU", "38=ES"}},
};
const QVector<Broadcasts::Message> kCenterDisplayTraffic = {
    {"GUIOptions", 1000, {"41=Spanish"}},
    {"GUIData", 1000, {"27=Succeeded"}},
    {"GUIRunState", 5000, {"0=true"}},
};
const char* const kSpanishInSpain = "GUI_navLanguage=Spanish\nVAPI_navigationMapRegion=EU\nVAPI_countryCode=ES\n";
const QString kVoiceLine = QStringLiteral("INFO VoiceEngine: Using voice: ");
const QString kVehicleTimeout = QStringLiteral(
    "ERROR VehicleDataListener: Missing UDP data values for interface Vehicle");
const QString kCenterTimeout = QStringLiteral(
    "ERROR CenterDisplayServiceDataListener: Missing UDP data values for interface CenterDisplayService");

int countStartingWith(const QStringList& lines, const QString& start)
{
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(start); }));
}

} // namespace

TEST(DataEndToEnd, FirstBundleThenPeriodicMessages)
{
    const long long started = ServiceDataListener::monotonicNow();
    PublishingProcess service(program("VizoroRaroze"),
                              {"data_pub/NuanceSayTextUpdate_frequency=200", "data_pub/NuanceSettings_frequency=400",
                               "data_pub/VizoroRaroze_low_frequency=600"});
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(spinUntil([&] { return !service.publishedLowFrequency.received.isEmpty(); }));
    EXPECT_EQ(service.publishedLowFrequency.received.first().bytes.toHex(), hex(kFirstBundle).toHex());

    ASSERT_TRUE(spinUntil([&] {
        return service.published.messages(kSayText).size() >= 4 && service.published.messages(kSettings).size() >= 2
            && service.publishedLowFrequency.received.size() >= 2;
    }));
    const long long elapsed = ServiceDataListener::monotonicNow() - started;
    const auto sayText = service.published.messages(kSayText);
    for (const auto& message : sayText) {
        EXPECT_EQ(DataMessageCodec::encodeBody(kSayText, 0x801517AA, message.first.elements).toHex(),
                  hex(kSayTextUnset).toHex());
    }
    // Not faster than configured (receive times may bunch up on a busy machine, counts cannot).
    EXPECT_LE(sayText.size(), elapsed / 200 + 1);
    EXPECT_LE(service.published.messages(kSettings).size(), elapsed / 400 + 1);
    EXPECT_LE(service.publishedLowFrequency.received.size(), elapsed / 600 + 2);
    EXPECT_EQ(service.publishedLowFrequency.received[1].bytes.toHex(), hex(kFirstBundle).toHex());
}

TEST(DataEndToEnd, NoPeriodicSayTextUpdateWithPeriodZero)
{
    PublishingProcess service(program("VizoroRaroze"),
                              {"data_pub/NuanceSayTextUpdate_frequency=0", "data_pub/NuanceSettings_frequency=200",
                               "data_pub/VizoroRaroze_low_frequency=300"});
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(spinUntil([&] {
        return service.publishedLowFrequency.received.size() >= 5 && service.published.messages(kSettings).size() >= 4;
    }));
    EXPECT_TRUE(service.published.messages(kSayText).isEmpty());
}

TEST(DataEndToEnd, InitialValuesAreAppliedBeforeAnyServiceObjectExists)
{
    const QString values = "NUANCE_audioPlaying=true\nGUI_audioReady=true\nGUI_navLanguage=German\n";
    PublishingProcess service(program("VizoroRaroze"), {}, values);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(spinUntil([&] { return !service.publishedLowFrequency.received.isEmpty(); }));
    EXPECT_EQ(service.publishedLowFrequency.received.first().bytes.toHex(), hex(kInitialBundle).toHex());

    PublishingProcess harness(program("vizoro-data-harness"), {}, values);
    ASSERT_TRUE(harness.start());
    EXPECT_EQ(harness.waitForOutput("probe"), "probe GUI_audioReady=true GUI_navLanguage=German");
}

TEST(DataEndToEnd, SayTextUpdateCarriesTrueWhileTheMainThreadIsHeld)
{
    PublishingProcess harness(program("vizoro-data-harness"), {"data_pub/NuanceSayTextUpdate_frequency=0"});
    ASSERT_TRUE(harness.start());
    ASSERT_TRUE(spinUntil([&] { return !harness.publishedLowFrequency.received.isEmpty(); }));
    harness.command("hold 2000");
    const QString held = harness.waitForOutput("held ");
    ASSERT_FALSE(held.isEmpty());
    const QString released = harness.waitForOutput("released ", 30000);
    ASSERT_FALSE(released.isEmpty());
    const long long heldAt = held.section(' ', 1).toLongLong();
    const long long releasedAt = released.section(' ', 1).toLongLong();

    ASSERT_TRUE(spinUntil([&] { return harness.published.messages(kSayText).size() >= 2; }));
    const auto messages = harness.published.messages(kSayText);
    EXPECT_EQ(messages[0].first.elements, QVector<QVariant>{true});
    EXPECT_GE(messages[0].second, heldAt);
    EXPECT_LT(messages[0].second, releasedAt) << "published while the main thread was still held";
    EXPECT_EQ(messages[1].first.elements, QVector<QVariant>{false});
    EXPECT_GE(messages[1].second, releasedAt);
}

TEST(DataEndToEnd, SayTextUpdateCarriesTrueWhileARequestIsSpoken)
{
    // Speech into a FIFO drained at the pace of a 22000 Hz 16-bit mono device, so that the
    // request holds the main thread for as long as the speech lasts.
    QTemporaryDir dir;
    const QString fifo = dir.filePath("announcement.fifo");
    FifoDrain drain(fifo, 44000);
    ASSERT_TRUE(drain.isOpen());
    const QString alsa = AlsaTestConfig::write(dir.filePath("alsa.conf"), QStringLiteral("app_out_announcement"), fifo);
    PublishingProcess service(program("VizoroRaroze"),
                              {"data_pub/NuanceSayTextUpdate_frequency=0", "framework/alsa_config=" + alsa,
                               "nuance/voice_engine_install_path=" + qEnvironmentVariable("VIZORO_SOURCE_DIR")
                                   + "/voices"},
                              "GUI_audioReady=true\n");
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(spinUntil([&] { return !service.publishedLowFrequency.received.isEmpty(); }));

    std::atomic<int> status{0};
    std::atomic<long long> answeredAt{0};
    std::thread request([&] {
        httplib::Client client("127.0.0.1", service.port());
        client.set_read_timeout(120, 0);
        for (int attempt = 0; attempt < 100 && status == 0; ++attempt) {
            const auto answer = client.Post("/VizoroRaroze/sayText", "{\"text\": \"In 300 metres, turn right\"}",
                                            "application/json");
            if (answer)
                status = answer->status;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        answeredAt = ServiceDataListener::monotonicNow();
    });
    const bool answered = spinUntil([&] { return answeredAt != 0; }, 120000);
    request.join();
    ASSERT_TRUE(answered);
    ASSERT_EQ(status, 200);

    ASSERT_TRUE(spinUntil([&] { return service.published.messages(kSayText).size() >= 2; }));
    const auto messages = service.published.messages(kSayText);
    EXPECT_EQ(messages[0].first.elements, QVector<QVariant>{true});
    EXPECT_LT(messages[0].second, answeredAt) << "published while the request still held the main thread";
    EXPECT_EQ(messages[1].first.elements, QVector<QVariant>{false});
    EXPECT_GT(drain.consumed(), 44000 / 2) << "speech was played";
}

TEST(DataEndToEnd, ListenersWriteGoodMessagesAndRefuseBadOnes)
{
    PublishingProcess harness(program("vizoro-data-harness"), {});
    ASSERT_TRUE(harness.start());
    auto countryCode = [&] {
        harness.command("get VAPI_countryCode");
        return harness.waitForOutput("value VAPI_countryCode");
    };
    ASSERT_EQ(countryCode(), "value VAPI_countryCode valid US 21843");
    ASSERT_TRUE(
        harness.sendUntil(DataMessageCodec::encodeBody(kVehicleConfig, kVehicleSignature, elements(116, 38, 17230)),
                          [&] { return countryCode() == "value VAPI_countryCode valid CN 17230"; }));

    const QString badSignature =
        "WARN VehicleDataListener: Bad signature hash for inbound data for Vehicle:VehicleConfig";
    ASSERT_TRUE(harness.sendUntil(DataMessageCodec::encodeBody(kVehicleConfig, 0, elements(116, 38, 18242)),
                                  [&] { return harness.countLines(badSignature) > 0; }));
    const QString badCount = "WARN CenterDisplayServiceDataListener: Data message element count mismatch for "
                             "CenterDisplayService:GUIOptions";
    ASSERT_TRUE(
        harness.sendUntil(DataMessageCodec::encodeBody(kGUIOptions, kCenterSignature, elements(184, 41, "French")),
                          [&] { return harness.countLines(badCount) > 0; }));
    harness.command("get GUI_navLanguage");
    EXPECT_EQ(harness.waitForOutput("value GUI_navLanguage"), "value GUI_navLanguage invalid <invalid> ");
    EXPECT_EQ(countryCode(), "value VAPI_countryCode valid CN 17230") << "refused messages write nothing";

    // Unknown numbers are silent; undecodable datagrams are logged once per kind and sender.
    const int lines = harness.log().size();
    QUdpSocket sender;
    for (int i = 0; i < 20; ++i) {
        sender.writeDatagram(DataMessageCodec::encodeBody(0x12345678, kVehicleSignature, {}), QHostAddress::LocalHost,
                             harness.dataListenPort());
        sender.writeDatagram(QByteArray("not a data message"), QHostAddress::LocalHost, harness.dataListenPort());
    }
    ASSERT_TRUE(spinUntil([&] { return harness.log().size() > lines; }));
    ASSERT_TRUE(
        harness.sendUntil(DataMessageCodec::encodeBody(kVehicleConfig, kVehicleSignature, elements(116, 38, "DE")),
                          [&] { return countryCode() == "value VAPI_countryCode valid DE 17477"; }));
    QStringList newLines;
    for (const QString& line : harness.log().mid(lines)) {
        if (!line.startsWith("INFO ") && !line.contains(" more in the last "))
            newLines.append(line);
    }
    ASSERT_EQ(newLines.size(), 1) << newLines.join('\n').toStdString();
    EXPECT_TRUE(newLines[0].startsWith("WARN DataMessageReceiver: Dropped undecodable data message from 127.0.0.1:"));
    EXPECT_TRUE(newLines[0].endsWith(": unknown format"));
}

TEST(DataEndToEnd, StoppedBroadcastsTimeTheValuesOutOncePerOutage)
{
    PublishingProcess service(program("VizoroRaroze"), {});
    ASSERT_TRUE(service.start());
    const QString timeout =
        "ERROR CenterDisplayServiceDataListener: Missing UDP data values for interface CenterDisplayService";
    // A refused message shows when the receiver is up.
    const QString badSignature = "WARN CenterDisplayServiceDataListener: Bad signature hash for inbound data for "
                                 "CenterDisplayService:GUIRunState";
    ASSERT_TRUE(service.sendUntil(DataMessageCodec::encodeBody(kGUIRunState, 1, elements(37, 0, true)),
                                  [&] { return service.countLines(badSignature) > 0; }));
    QUdpSocket sender;
    sender.writeDatagram(DataMessageCodec::encodeBody(kGUIRunState, kCenterSignature, elements(37, 0, true)),
                         QHostAddress::LocalHost, service.dataListenPort());
    ASSERT_TRUE(spinUntil([&] { return service.countLines(timeout) == 1; }));
    // A new outage is reported again, once.
    sender.writeDatagram(DataMessageCodec::encodeBody(kGUIRunState, kCenterSignature, elements(37, 0, true)),
                         QHostAddress::LocalHost, service.dataListenPort());
    ASSERT_TRUE(spinUntil([&] { return service.countLines(timeout) == 2; }));
    QThread::msleep(500);
    EXPECT_EQ(service.countLines(timeout), 2);
    EXPECT_EQ(service.countLines("ERROR VehicleDataListener: Missing UDP data values for interface Vehicle"), 0);
}

TEST(DataEndToEnd, NormalTrafficAtTheBroadcastPeriodsKeepsTheVoice)
{
    PublishingProcess service(program("VizoroRaroze"), {}, kSpanishInSpain);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(spinUntil(
        [&] { return service.countLines("INFO VoiceEngine: Using voice: marisol for language: Spanish ") == 1; }));

    Broadcasts traffic(service.dataListenPort(), kVehicleTraffic + kCenterDisplayTraffic);
    ASSERT_TRUE(spinUntil([&] { return traffic.started(); }));
    // Long enough for every vehicle message to arrive at least twice, and for several
    // time-outs of the vehicle listener to happen if the traffic did not keep it current.
    QThread::msleep(6000);
    const QStringList lines = service.log();
    EXPECT_TRUE(traffic.stop()) << "vizoro-send --every ends with status 0 on SIGTERM";

    EXPECT_EQ(lines.count(kVehicleTimeout), 0);
    EXPECT_EQ(lines.count(kCenterTimeout), 0);
    EXPECT_EQ(countStartingWith(lines, kVoiceLine), 1) << lines.join('\n').toStdString();
}

TEST(DataEndToEnd, StoppedBroadcastsKeepLatchedValuesAndTheVoice)
{
    PublishingProcess harness(program("vizoro-data-harness"), {}, kSpanishInSpain);
    ASSERT_TRUE(harness.start());
    auto get = [&](const QByteArray& name) {
        harness.command("get " + name);
        return harness.waitForOutput("value " + name + " ");
    };
    {
        Broadcasts traffic(harness.dataListenPort(), kVehicleTraffic + kCenterDisplayTraffic);
        ASSERT_TRUE(
            spinUntil([&] { return get("GUI_navMountStatus") == "value GUI_navMountStatus valid Succeeded 1"; }));
        QThread::msleep(1500);
    }
    ASSERT_TRUE(
        spinUntil([&] { return harness.countLines(kVehicleTimeout) == 1 && harness.countLines(kCenterTimeout) == 1; }));
    QThread::msleep(1000);

    EXPECT_EQ(get("GUI_navMountStatus"), "value GUI_navMountStatus invalid <invalid> ") << "not latched";
    EXPECT_EQ(get("VAPI_countryCode"), "value VAPI_countryCode valid ES 17747");
    EXPECT_EQ(get("VAPI_navigationMapRegion"), "value VAPI_navigationMapRegion valid EU 1");
    EXPECT_EQ(get("GUI_navLanguage"), "value GUI_navLanguage valid Spanish 111");
    const QStringList lines = harness.log();
    EXPECT_EQ(lines.count(kVehicleTimeout), 1);
    EXPECT_EQ(lines.count(kCenterTimeout), 1);
    EXPECT_EQ(countStartingWith(lines, kVoiceLine), 1) << lines.join('\n').toStdString();
}

TEST(DataEndToEnd, AFloodOfRefusedMessagesWritesABoundedNumberOfLines)
{
    PublishingProcess service(program("VizoroRaroze"), {});
    ASSERT_TRUE(service.start());
    const QString mismatch = "WARN VehicleDataListener: Data message element count mismatch for Vehicle:VehicleConfig";
    const QByteArray bad = DataMessageCodec::encodeBody(kVehicleConfig, kVehicleSignature, elements(115, -1, {}));
    QUdpSocket flood;
    ASSERT_TRUE(flood.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const long long started = ServiceDataListener::monotonicNow();
    QDeadlineTimer deadline(30000);
    // The receiver is set up after start-up: the first line shows that it listens.
    while (service.countLines(mismatch) == 0 && !deadline.hasExpired()) {
        flood.writeDatagram(bad, QHostAddress::LocalHost, service.dataListenPort());
        spinUntil([&] { return service.countLines(mismatch) > 0; }, 300);
    }
    ASSERT_EQ(service.countLines(mismatch), 1);
    for (int i = 0; i < 50000 && !deadline.hasExpired(); ++i) {
        flood.writeDatagram(bad, QHostAddress::LocalHost, service.dataListenPort());
        if (i % 500 == 0)
            QThread::msleep(1); // within what the receiver's socket buffer takes
    }
    const QString summary = QStringLiteral("%1 (").arg(mismatch);
    const QString from = QStringLiteral(" more from 127.0.0.1:%1 in the last ").arg(flood.localPort());
    ASSERT_TRUE(spinUntil([&] {
        for (const QString& line : service.log()) {
            if (line.startsWith(summary) && line.contains(from))
                return true;
        }
        return false;
    }));
    const long long elapsed = ServiceDataListener::monotonicNow() - started;
    const QStringList lines = service.log();
    EXPECT_EQ(lines.count(mismatch), 1) << "the first in full";
    EXPECT_LE(countStartingWith(lines, mismatch), 1 + elapsed / 5000 + 1) << "then a summary at most every 5 s";
}

TEST(DataEndToEnd, NoCallerCanForgeALogLine)
{
    PublishingProcess service(program("VizoroRaroze"), {}, "GUI_logLocationData=true\n");
    ASSERT_TRUE(service.start());
    const QString forged = QStringLiteral("INFO VoiceEngine: forged line");
    const QByteArray stamp = "2026-12-13T00:00:00.000 ";

    httplib::Client client("127.0.0.1", service.port());
    client.set_read_timeout(60, 0);
    ASSERT_TRUE(spinUntil([&] { return bool(client.Get("/VizoroRaroze/ServiceStatus")); }));
    const QByteArray escapedForgery = QUrl::toPercentEncoding("\n" + stamp + forged.toUtf8());
    client.Post(("/VizoroRaroze/x" + escapedForgery).constData(), "", "application/json");
    const QJsonObject body{{"text", QString::fromUtf8("Turn left\r\n" + stamp) + forged}};
    client.Post("/VizoroRaroze/sayText", QJsonDocument(body).toJson().toStdString(), "application/json");

    ASSERT_TRUE(spinUntil([&] {
        return !service.log().filter("vocalizing: 'Turn left\\r\\n" + QString::fromUtf8(stamp) + forged).isEmpty();
    }));
    EXPECT_EQ(service.countLines(forged), 0);
    for (const QString& line : service.log())
        EXPECT_FALSE(line.contains(QLatin1Char('\r'))) << line.toStdString();
}

TEST(DataEndToEnd, ToolsSendAndWatch)
{
    QProcess watch;
    const quint16 watchPort = startWatchTool(watch, {"--count", "2", "--timeout", "60"});
    ASSERT_NE(watchPort, 0) << watch.readAllStandardError().toStdString();
    PublishingProcess harness(program("vizoro-data-harness"),
                              {QStringLiteral("framework/data_publish_low_frequency_port=%1").arg(watchPort),
                               "data_pub/VizoroRaroze_low_frequency=300"});
    ASSERT_TRUE(harness.start());
    ASSERT_TRUE(watch.waitForFinished(60000));
    EXPECT_EQ(watch.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(watch.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0],
              QStringLiteral("%1 NuanceSayTextUpdate 0x57e112e0 signature 0x801517aa: <invalid>").arg(watchPort));
    EXPECT_EQ(lines[1],
              QStringLiteral("%1 NuanceSettings 0x408eb8f4 signature 0x801517aa: \"ava\", <invalid>").arg(watchPort));

    auto send = [&](const QStringList& arguments) {
        return QProcess::execute(program("vizoro-send"),
                                 QStringList{"--port", QString::number(harness.dataListenPort())} + arguments);
    };
    auto get = [&](const QByteArray& name) {
        harness.command("get " + name);
        return harness.waitForOutput("value " + name + " ");
    };
    // The elements of one message are written one after the other: both are asked for.
    ASSERT_TRUE(spinUntil([&] {
        send({"GUIOptions", "41=German", "57=true"});
        return get("GUI_navLanguage") == "value GUI_navLanguage valid German 42"
            && get("GUI_logLocationData") == "value GUI_logLocationData valid true true";
    }));
    ASSERT_TRUE(spinUntil([&] {
        send({"VehicleConfig", "28=EU", "38=GB"});
        harness.command("get VAPI_countryCode");
        return harness.waitForOutput("value VAPI_countryCode") == "value VAPI_countryCode valid GB 18242";
    }));
    // An element given by the name of the data value it is mirrored into.
    ASSERT_TRUE(spinUntil([&] {
        send({"VehicleConfig", "VAPI_navigationMapRegion=EU", "VAPI_countryCode=DE"});
        harness.command("get VAPI_countryCode");
        return harness.waitForOutput("value VAPI_countryCode") == "value VAPI_countryCode valid DE 17477";
    }));
    EXPECT_EQ(send({"VehicleConfig", "116=x"}), 2) << "an index beyond the message is refused";
    EXPECT_EQ(send({"VehicleConfig", "GUI_navLanguage=German"}), 2) << "a name from another message is refused";
    EXPECT_EQ(send({"--every", "0", "VehicleConfig"}), 2) << "a period must be positive";
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
