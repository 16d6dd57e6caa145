// The real process speaking through a real ALSA PCM: the test configuration's
// app_out_announcement is the file plugin over "null" writing into a FIFO, which the test
// drains at the pace of a 22000 Hz 16-bit mono device, or the test PCM, which paces, stalls
// or fails as its control file says. Requests arrive over HTTP.
#include "AlsaTestConfig.h"
#include "EnginePlatform.h"
#include "EngineVoice.h"
#include "FifoDrain.h"
#include "PlayedSamples.h"
#include "RawClient.h"
#include "SampleLevel.h"
#include "ServiceProcess.h"
#include "TestApplication.h"
#include "TestPcmConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <alsa/asoundlib.h>
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kBytesPerSecond = 44000;

QString settings(const QString& alsaConfig, const QString& channel = QString())
{
    QString ini =
        QStringLiteral("alsa_config=%1\n[nuance]\nvoice_engine_install_path=%2\n").arg(alsaConfig, sourceVoices());
    if (!channel.isEmpty())
        ini += QStringLiteral("voice_engine_channel=%1\n").arg(channel);
    return ini;
}

httplib::Result sayText(int port, const std::string& text)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(120, 0);
    client.set_connection_timeout(30, 0);
    return client.Post("/VizoroRaroze/sayText", "{\"text\": \"" + text + "\"}", "application/json");
}

// The speech engine's own rendering of `text`, straight from libve.so in this process:
// what the service must deliver to the device, byte for byte.
QByteArray referenceSpeech(const std::string& text, const char* voice, quint16 volume)
{
    EnginePlatform engine(QFile::encodeName(sourceVoices()).toStdString());
    EngineVoice speaker(engine, voice, volume);
    if (!speaker.speak(text))
        return QByteArray();
    const std::vector<int16_t>& samples = speaker.samples();
    return QByteArray(reinterpret_cast<const char*>(samples.data()), int(samples.size() * sizeof(int16_t)));
}

// The highest normalised correlation of two sample streams over small shifts.
double bestCorrelation(const QByteArray& a, const QByteArray& b)
{
    const auto* x = reinterpret_cast<const qint16*>(a.constData());
    const auto* y = reinterpret_cast<const qint16*>(b.constData());
    const int n = std::min(a.size(), b.size()) / 2;
    double best = -1;
    for (int lag = -32; lag <= 32; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (int i = std::max(0, -lag); i < n && i + lag < n; ++i) {
            xy += double(x[i]) * y[i + lag];
            xx += double(x[i]) * x[i];
            yy += double(y[i + lag]) * y[i + lag];
        }
        if (xx > 0 && yy > 0)
            best = std::max(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

httplib::Result serviceStatus(int port)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    return client.Get("/VizoroRaroze/ServiceStatus");
}

// The announcement channel as the test PCM, which paces, stalls or fails as `control` says;
// what it takes is appended to `output`.
struct TestPcmDevice
{
    QTemporaryDir dir;
    QString control = dir.filePath(QStringLiteral("mode"));
    QString output = dir.filePath(QStringLiteral("played.raw"));
    QString config = TestPcmConfig::write(dir.filePath(QStringLiteral("alsa.conf")),
                                          QStringLiteral("app_out_announcement"), control, output);
    bool setMode(const QByteArray& mode) const { return TestPcmConfig::setMode(control, mode); }
    qint64 played() const { return QFileInfo(output).size(); }
};

// The announcement channel as the file plugin writing into a FIFO whose reader never reads
// (one page of pipe): the plugin blocks inside write(2), where no ALSA time-out reaches.
struct UnreadFifoDevice
{
    UnreadFifoDevice()
    {
        const QByteArray name = QFile::encodeName(fifo);
        if (::mkfifo(name.constData(), 0600) == 0)
            reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader >= 0)
            ::fcntl(reader, F_SETPIPE_SZ, 4096);
    }
    ~UnreadFifoDevice()
    {
        if (reader >= 0)
            ::close(reader);
    }
    QTemporaryDir dir;
    QString fifo = dir.filePath(QStringLiteral("announcement.fifo"));
    int reader = -1;
    QString config = AlsaTestConfig::write(dir.filePath(QStringLiteral("alsa.conf")),
                                           QStringLiteral("app_out_announcement"), fifo);
};

const QString kDrained = QStringLiteral("INFO VoiceEngine: drained ");

QStringList errorLines(const QStringList& lines)
{
    return lines.filter(QRegularExpression(QStringLiteral("^ERROR VoiceEngine: ")));
}

// The announcement channel paced like real hardware: ALSA's file PCM writes into a FIFO
// that is drained at the device's byte rate.
struct PacedDevice
{
    QTemporaryDir dir;
    FifoDrain drain{dir.filePath(QStringLiteral("announcement.fifo")), kBytesPerSecond};
    QString config = AlsaTestConfig::write(dir.filePath(QStringLiteral("alsa.conf")),
                                           QStringLiteral("app_out_announcement"),
                                           dir.filePath(QStringLiteral("announcement.fifo")));
};

// The service speaking on a paced device, with the audio system ready or not. Its playback
// margin is generous: on a loaded machine the drain may fall behind the device's pace, which
// these tests do not time.
struct PacedService
{
    explicit PacedService(bool audioReady)
        : service(settings(device.config) + QStringLiteral("playback_margin_ms=30000\n"),
                  audioReady ? QStringLiteral("GUI_audioReady=true\n") : QStringLiteral("GUI_audioReady=false\n"),
                  ServiceProcess::Speech::AsConfigured)
    {
    }
    // The device drains and the service is up.
    bool start() { return device.drain.isOpen() && service.start(); }

    PacedDevice device;
    ServiceProcess service;
};

} // namespace

TEST(VoiceEndToEnd, AnswerFollowsThePlayedSpeech)
{
    testApplication();
    PacedService paced(true);
    ASSERT_TRUE(paced.start());
    FifoDrain& drain = paced.device.drain;
    ServiceProcess& service = paced.service;

    for (const std::string text : {"Turn left", "In 300 metres, turn right onto the motorway"}) {
        SCOPED_TRACE(text);
        const qint64 before = drain.consumed();
        const int from = service.log().size();
        QElapsedTimer clock;
        clock.start();
        const auto answer = sayText(service.port(), text);
        const qint64 elapsedMs = clock.elapsed();
        const qint64 playedAtAnswer = drain.consumed() - before;
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, 200);

        long samples = -1;
        ASSERT_TRUE(service.waitForLog(
            [&](const QStringList& lines) {
                samples = playedSamples(lines);
                return lines.contains(QStringLiteral("INFO VoiceEngine: drained ")) && samples > 0;
            },
            from));
        const qint64 bytes = samples * 2;
        // Speech, of a length that fits the words: from 0.4 s to 6 s.
        EXPECT_GT(bytes, kBytesPerSecond * 4 / 10);
        EXPECT_LT(bytes, kBytesPerSecond * 6);

        // The answer came once the device had taken everything but what a one-page pipe
        // holds, and not before the audio's own duration had (nearly) passed.
        const qint64 slack = drain.pipeSize() + 1024;
        EXPECT_GE(playedAtAnswer, bytes - slack) << "answered after " << elapsedMs << " ms";
        EXPECT_GE(elapsedMs, (bytes - slack) * 1000 / kBytesPerSecond);

        // Every sample arrives, and nothing else.
        ASSERT_TRUE(waitUntil([&] { return drain.consumed() - before >= bytes; }, 60000));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(drain.consumed() - before, bytes);
        const QByteArray audio = drain.bytes().mid(static_cast<int>(before));
        EXPECT_GT(rms(audio), 300.0);
        // The engine's own rendering for the default voice (American English in the US and
        // Canada region) at the default volume: the same length and waveform, give or take
        // the sub-sample phase that the engine's resampler carries from one text to the next.
        const QByteArray reference = referenceSpeech(text, "ava", 80);
        ASSERT_FALSE(reference.isEmpty());
        EXPECT_NEAR(audio.size(), reference.size(), 64);
        EXPECT_GT(bestCorrelation(audio, reference), 0.6); // unrelated speech stays near 0
        // Speech has pauses and loud parts: not a constant signal.
        EXPECT_GT(rms(audio.left(static_cast<int>(bytes / 2))), 100.0);
    }
    EXPECT_EQ(service.terminate(), 0);
}

TEST(VoiceEndToEnd, AudioNotReadyRefusesPlayback)
{
    testApplication();
    PacedService paced(false);
    ASSERT_TRUE(paced.start());
    FifoDrain& drain = paced.device.drain;
    ServiceProcess& service = paced.service;

    const auto answer = sayText(service.port(), "Turn left");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
    EXPECT_TRUE(service.waitForLog([](const QStringList& lines) {
        return lines.contains(QStringLiteral("INFO VoiceEngine: Not playing - GUI_audioReady is false "));
    }));
    EXPECT_GT(playedSamples(service.log()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(drain.consumed(), 0);
    EXPECT_EQ(service.terminate(), 0);
}

// Twenty-one failed plays in a row end the process with status 1, whether the device
// cannot be opened or fails every write after a good open.
TEST(VoiceEndToEnd, RepeatedDeviceFailuresEndTheProcessWithStatusOne)
{
    testApplication();
    TestPcmDevice failing;
    ASSERT_TRUE(failing.setMode("ENODEV"));
    QTemporaryDir dir;
    // This configuration defines the announcement channel, but the service plays on another.
    const QString undefined = AlsaTestConfig::write(dir.filePath(QStringLiteral("alsa.conf")),
                                                    QStringLiteral("app_out_announcement"), dir.filePath("unused.raw"));
    const struct
    {
        const char* name;
        QString settings;
        QString failure;
        QString restart;
    } cases[] = {
        {"open fails", settings(undefined, QStringLiteral("vizoro_no_such_pcm")),
         QStringLiteral("ERROR VoiceEngine: Failed to open the ALSA device "),
         QStringLiteral("ERROR VoiceEngine: play(): failed to open the ALSA device 20 times in a row, "
                        "exiting with a failure to force a restart... ")},
        {"writes fail", settings(failing.config),
         QStringLiteral("ERROR VoiceEngine: Playback failed, ALSA device closed: write: ")
             + QString::fromLocal8Bit(snd_strerror(-ENODEV)),
         QStringLiteral("ERROR VoiceEngine: play(): the ALSA device failed while playing 20 times in a row, "
                        "exiting with a failure to force a restart... ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceProcess service(c.settings, QStringLiteral("GUI_audioReady=true\n"),
                               ServiceProcess::Speech::AsConfigured);
        ASSERT_TRUE(service.start());

        for (int i = 0; i < 20; ++i) {
            const auto answer = sayText(service.port(), "Left");
            ASSERT_TRUE(answer) << "request " << i + 1;
            EXPECT_EQ(answer->status, 200);
        }
        EXPECT_TRUE(service.waitForLog([&](const QStringList& lines) { return lines.count(c.failure) == 20; }))
            << service.log().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(service.isRunning());
        sayText(service.port(), "Left"); // the 21st: its answer may or may not leave before the exit
        ASSERT_TRUE(service.waitForLog([&](const QStringList& lines) { return lines.contains(c.restart); }));
        EXPECT_EQ(service.waitForExit(), 1);
        EXPECT_EQ(errorLines(service.log()).count(c.failure), 21);
        EXPECT_EQ(errorLines(service.log()).size(), 22) << service.log().join(QLatin1Char('\n')).toStdString();
        // It ended as a process ends: the finaliser ran.
        EXPECT_EQ(service.log().filter(QRegularExpression(QStringLiteral("^INFO Finalizer: shutdown complete"))).size(),
                  1);
    }
    EXPECT_EQ(failing.played(), 0);
}

// A device that stops taking audio holds the request no longer than the speech plus the
// margin: one "ERROR" line, the answer, and a service that stays answerable and stops at once.
TEST(VoiceEndToEnd, AStuckDeviceIsGivenUpAfterTheSpeechAndItsMargin)
{
    testApplication();
    UnreadFifoDevice fifo;
    ASSERT_GE(fifo.reader, 0);
    TestPcmDevice stalled;
    ASSERT_TRUE(stalled.setMode("stall"));
    const struct
    {
        const char* name;
        QString config;
    } cases[] = {{"file PCM into an unread FIFO", fifo.config}, {"test PCM stalling", stalled.config}};
    constexpr int kMarginMs = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceProcess service(settings(c.config) + QStringLiteral("playback_margin_ms=%1\n").arg(kMarginMs),
                               QStringLiteral("GUI_audioReady=true\n"), ServiceProcess::Speech::AsConfigured);
        ASSERT_TRUE(service.start());

        QElapsedTimer clock;
        clock.start();
        const auto answer = sayText(service.port(), "In 300 metres, turn right onto the motorway");
        const qint64 elapsedMs = clock.elapsed();
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, 200);
        service.waitForLog([](const QStringList& lines) { return !errorLines(lines).isEmpty(); });
        const long samples = playedSamples(service.log());
        ASSERT_GT(samples, 0);
        // Synthesis, then the speech's own length plus the margin; generous for a loaded machine.
        EXPECT_LT(elapsedMs, samples * 1000 / 22000 + kMarginMs + 8000);
        const QStringList errors = errorLines(service.log());
        ASSERT_EQ(errors.size(), 1) << service.log().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(
            errors.first().startsWith(QStringLiteral("ERROR VoiceEngine: Playback failed, ALSA device closed: ")))
            << errors.first().toStdString();
        EXPECT_TRUE(errors.first().endsWith(QStringLiteral("the device did not answer in time")));
        EXPECT_FALSE(service.log().contains(QStringLiteral("INFO VoiceEngine: drained ")));

        const auto status = serviceStatus(service.port());
        ASSERT_TRUE(status);
        EXPECT_EQ(status->status, 200);

        clock.restart();
        EXPECT_EQ(service.terminate(), 0);
        EXPECT_LT(clock.elapsed(), 5000);
    }
}

// SIGTERM while speech plays (on a device that paces, or one that stalled well within its
// bound) ends the process promptly with status 0, and the request is answered "stopping".
TEST(VoiceEndToEnd, SigtermEndsTheProcessWhileSpeechPlays)
{
    testApplication();
    for (const char* mode : {"pace", "stall"}) {
        SCOPED_TRACE(mode);
        TestPcmDevice device;
        ASSERT_TRUE(device.setMode(mode));
        ServiceProcess service(settings(device.config) + QStringLiteral("playback_margin_ms=60000\n"),
                               QStringLiteral("GUI_audioReady=true\n"), ServiceProcess::Speech::AsConfigured);
        ASSERT_TRUE(service.start());
        std::string speech;
        std::thread caller([port = service.port(), &speech] {
            const auto answer =
                sayText(port, "In 300 metres, turn right onto the motorway, then keep left and follow the signs");
            speech = answer ? answer->get_header_value("X-Speech") : "no answer";
        });
        const bool playing = service.waitForLog([](const QStringList& lines) { return playedSamples(lines) > 0; });
        const bool pacing = std::string(mode) == "pace";
        // The pacing device has taken audio (however loaded the machine); the stalled one is
        // given time to be stuck in its write.
        if (pacing)
            EXPECT_TRUE(waitUntil([&] { return device.played() > 0; }, 30000));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(service.terminate(), 0);
        EXPECT_LT(clock.elapsed(), 5000);
        caller.join();
        // The request that was playing is told so.
        EXPECT_EQ(speech, "not-played; reason=\"stopping\"");
        EXPECT_TRUE(playing);
        EXPECT_TRUE(errorLines(service.log()).isEmpty()) << service.log().join(QLatin1Char('\n')).toStdString();
    }
}

// A device that fails after a good open (unplugged: its handle keeps failing) is closed with
// one "ERROR" line naming ALSA's error, and the next request opens it again and is spoken.
TEST(VoiceEndToEnd, AFailedDeviceIsClosedAndTheNextRequestReopensIt)
{
    testApplication();
    TestPcmDevice device;
    ASSERT_TRUE(device.setMode("pace"));
    ServiceProcess service(settings(device.config), QStringLiteral("GUI_audioReady=true\n"),
                           ServiceProcess::Speech::AsConfigured);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(sayText(service.port(), "Left"));
    ASSERT_TRUE(service.waitForLog([](const QStringList& lines) { return lines.contains(kDrained); }));

    for (const int error : {ENODEV, EBADFD}) {
        SCOPED_TRACE(error);
        ASSERT_TRUE(device.setMode(error == ENODEV ? "ENODEV" : "EBADFD"));
        int from = service.log().size();
        ASSERT_TRUE(sayText(service.port(), "Left"));
        service.waitForLog([](const QStringList& lines) { return !errorLines(lines).isEmpty(); }, from);
        QStringList lines = service.log().mid(from);
        EXPECT_EQ(errorLines(lines),
                  QStringList{QStringLiteral("ERROR VoiceEngine: Playback failed, ALSA device closed: write: ")
                              + QString::fromLocal8Bit(snd_strerror(-error))});
        EXPECT_FALSE(lines.contains(QStringLiteral("INFO VoiceEngine: write finished ")));
        EXPECT_FALSE(lines.contains(QStringLiteral("INFO VoiceEngine: drained ")));

        ASSERT_TRUE(device.setMode("pace"));
        const qint64 before = device.played();
        from = service.log().size();
        ASSERT_TRUE(sayText(service.port(), "Left"));
        service.waitForLog(
            [](const QStringList& lines) { return lines.contains(kDrained) || !errorLines(lines).isEmpty(); }, from);
        lines = service.log().mid(from);
        EXPECT_TRUE(errorLines(lines).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines.contains(kDrained));
        EXPECT_EQ(device.played() - before, playedSamples(lines) * 2);
    }
    EXPECT_EQ(service.terminate(), 0);
}

// Speech longer than the ring takes is played as one unbroken opening stretch of the text:
// compared with the engine's own rendering at its start and at its end.
TEST(VoiceEndToEnd, LongSpeechPlaysItsContinuousOpeningStretch)
{
    testApplication();
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("played.raw"));
    const QString config = AlsaTestConfig::write(dir.filePath(QStringLiteral("alsa.conf")),
                                                 QStringLiteral("app_out_announcement"), output);
    ServiceProcess service(settings(config), QStringLiteral("GUI_audioReady=true\n"),
                           ServiceProcess::Speech::AsConfigured);
    ASSERT_TRUE(service.start());

    // Some 85 seconds of speech, no two sentences alike.
    std::string text;
    for (int i = 1; i <= 16; ++i)
        text += "Step " + std::to_string(i) + ": after " + std::to_string(100 + i * 37) + " metres, turn "
            + (i % 2 ? "left" : "right") + " onto road " + std::to_string(i * 7) + ". ";
    const auto answer = sayText(service.port(), text);
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);

    ASSERT_TRUE(service.waitForLog([](const QStringList& lines) { return lines.contains(kDrained); }));
    const QByteArray reference = referenceSpeech(text, "ava", 80);
    ASSERT_GT(reference.size(), 80 * kBytesPerSecond);
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray played = file.readAll();
    const long held = playedSamples(service.log());
    ASSERT_GT(held, 0);
    EXPECT_EQ(played.size(), std::min(held, 990000L) * 2);
    EXPECT_GT(played.size(), 20 * kBytesPerSecond);
    // The start, and the last two seconds, each against the same stretch of the reference.
    const int window = 2 * kBytesPerSecond;
    EXPECT_GT(bestCorrelation(played.left(window), reference.left(window)), 0.6);
    const int tail = played.size() - window;
    EXPECT_GT(bestCorrelation(played.mid(tail), reference.mid(tail, window)), 0.6);
    EXPECT_EQ(service.terminate(), 0);
}

namespace {

QString vizoroSay()
{
    return ServiceProcess::programPath("VIZORO_SAY", QStringLiteral("vizoro-say"));
}

// Runs vizoro-say with `text` against `port`; its exit status, and its standard error.
int runVizoroSay(int port, const QString& text, QString* stderrText)
{
    QProcess say;
    say.start(vizoroSay(), {QStringLiteral("--port"), QString::number(port), text});
    if (!say.waitForFinished(120000))
        return -1;
    *stderrText = QString::fromUtf8(say.readAllStandardError());
    return say.exitStatus() == QProcess::NormalExit ? say.exitCode() : -1;
}

// The processes of `name` among the children of `parent`.
std::vector<pid_t> childProcesses(pid_t parent, const std::string& name)
{
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[0] != "Z" && rest[1].toInt() == parent
            && line.mid(open + 1, close - open - 1).toStdString() == name)
            found.push_back(pid);
    }
    if (proc)
        ::closedir(proc);
    return found;
}

// While it lives, kills every copy of the synthesis helper that is speaking a text: each
// text is spoken by a fork of the helper, the service's child.
class SynthesisKiller
{
public:
    explicit SynthesisKiller(pid_t service)
        : mThread([this, service] {
            while (!mStop) {
                for (pid_t helper : childProcesses(service, "ve-synth"))
                    for (pid_t copy : childProcesses(helper, "ve-synth"))
                        ::kill(copy, SIGKILL);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~SynthesisKiller()
    {
        mStop = true;
        mThread.join();
    }

private:
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

int threadCount(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

// Every answer to sayText is 200 with an empty body; X-Speech says whether the text was
// played, or why not, and vizoro-say exits 0 only when it was (3 and the reason otherwise).
TEST(VoiceEndToEnd, TheAnswerSaysWhetherTheTextWasPlayed)
{
    testApplication();
    TestPcmDevice device;
    const QString ready = QStringLiteral("GUI_audioReady=true\n");
    const struct
    {
        const char* name;
        QString ini;
        QString initialValues;
        QByteArray mode;
        std::string text;
        QString reason; // a pattern; empty: played
        bool killSynthesis;
    } cases[] = {
        {"played", settings(device.config), ready, "pace", "Left", QString(), false},
        {"audio not ready", settings(device.config), QStringLiteral("GUI_audioReady=false\n"), "pace", "Left",
         QStringLiteral("audio not ready"), false},
        {"no such PCM", settings(device.config, QStringLiteral("vizoro_no_such_pcm")), ready, "pace", "Left",
         QStringLiteral("device could not be opened \\(open: .+\\)"), false},
        {"device failing", settings(device.config), ready, "EIO", "Left",
         QStringLiteral("device failed while playing \\(write: %1\\)")
             .arg(QRegularExpression::escape(QString::fromLocal8Bit(snd_strerror(-EIO)))),
         false},
        {"device stalling", settings(device.config) + QStringLiteral("playback_margin_ms=500\n"), ready, "stall",
         "Left",
         QStringLiteral("device did not answer in time( \\(open: the device is still stuck in an earlier call\\))?"),
         false},
        {"synthesis killed", settings(device.config), ready, "pace",
         "In 300 metres, turn right onto the motorway, then keep left and follow the signs", // the killer catches it
         QStringLiteral("synthesis failed \\(engine code 8000[0-9a-f]{4}\\)"), true},
        {"no voice", settings(device.config) + QStringLiteral("override_voice=nobody\n"), ready, "pace", "Left",
         QStringLiteral("no voice \\(engine code 8000[0-9a-f]{4}\\)"), false},
        {"empty text", settings(device.config), ready, "pace", "", QStringLiteral("nothing to say"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(device.setMode(c.mode));
        ServiceProcess service(c.ini, c.initialValues, ServiceProcess::Speech::AsConfigured);
        ASSERT_TRUE(service.start());
        std::unique_ptr<SynthesisKiller> killer;
        if (c.killSynthesis)
            killer = std::make_unique<SynthesisKiller>(static_cast<pid_t>(service.processId()));

        const auto answer = sayText(service.port(), c.text);
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, 200);
        EXPECT_TRUE(answer->body.empty());
        const QString header = QString::fromStdString(answer->get_header_value("X-Speech"));
        QString err;
        const int status = runVizoroSay(service.port(), QString::fromStdString(c.text), &err);
        if (c.reason.isEmpty()) {
            EXPECT_EQ(header, QStringLiteral("played"));
            EXPECT_EQ(status, 0) << err.toStdString();
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        } else {
            const QRegularExpression expected(
                QRegularExpression::anchoredPattern(QStringLiteral("not-played; reason=\"%1\"").arg(c.reason)));
            EXPECT_TRUE(expected.match(header).hasMatch()) << header.toStdString();
            EXPECT_EQ(status, 3);
            const QRegularExpression line(
                QRegularExpression::anchoredPattern(QStringLiteral("vizoro-say: not played: %1\n").arg(c.reason)));
            EXPECT_TRUE(line.match(err).hasMatch()) << err.toStdString();
        }
        killer.reset();
        EXPECT_EQ(service.terminate(), 0);
    }
}

// A device whose calls stall again and again holds one thread and one PCM left behind, not
// one per stall: while that call is stuck, each request fails at once without another thread.
TEST(VoiceEndToEnd, CallsLeftBehindStayBounded)
{
    testApplication();
    TestPcmDevice device;
    ServiceProcess service(settings(device.config) + QStringLiteral("playback_margin_ms=300\n"),
                           QStringLiteral("GUI_audioReady=true\n"), ServiceProcess::Speech::AsConfigured);
    ASSERT_TRUE(service.start());
    std::vector<int> threads;
    for (int i = 0; i < 10; ++i) {
        for (const char* mode : {"stall", "pace"}) {
            ASSERT_TRUE(device.setMode(mode));
            const auto answer = sayText(service.port(), "Left");
            ASSERT_TRUE(answer);
            EXPECT_EQ(
                answer->get_header_value("X-Speech").rfind("not-played; reason=\"device did not answer in time", 0), 0u)
                << answer->get_header_value("X-Speech") << service.log().join(QLatin1Char('\n')).toStdString();
        }
        threads.push_back(threadCount(service.processId()));
    }
    EXPECT_EQ(threads.front(), threads.back()) << "threads after each stall: " << ::testing::PrintToString(threads);
    // One request timed out; the 19 after it were refused at once, each with one line.
    EXPECT_TRUE(service.waitForLog([](const QStringList& lines) {
        return lines.filter(QStringLiteral("the device is still stuck in an earlier call")).size() == 19;
    }));
    EXPECT_EQ(service.terminate(), 0);
}

// A drain that outlives its deadline on a device that works: that request fails, so does one
// made while the drain is still stuck, and once it has returned the device speaks again.
TEST(VoiceEndToEnd, ASlowDrainFailsItsRequestThenTheDeviceRecovers)
{
    testApplication();
    TestPcmDevice device;
    ASSERT_TRUE(device.setMode("drain=5000"));
    ServiceProcess service(settings(device.config) + QStringLiteral("playback_margin_ms=500\n"),
                           QStringLiteral("GUI_audioReady=true\n"), ServiceProcess::Speech::AsConfigured);
    ASSERT_TRUE(service.start());
    QElapsedTimer clock;
    clock.start();
    auto answer = sayText(service.port(), "Left");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->get_header_value("X-Speech"), "not-played; reason=\"device did not answer in time\"")
        << service.log().join(QLatin1Char(10)).toStdString();
    answer = sayText(service.port(), "Left");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->get_header_value("X-Speech"),
              "not-played; reason=\"device did not answer in time (open: the device is still stuck in an earlier "
              "call)\"");
    ASSERT_LT(clock.elapsed(), 5000) << "the drain returned before the second request";

    ASSERT_TRUE(device.setMode("pace"));
    // The drain started after the synthesis and the write, within a second or two.
    std::this_thread::sleep_for(std::chrono::milliseconds(8000 - clock.elapsed()));
    answer = sayText(service.port(), "Left");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->get_header_value("X-Speech"), "played");
    EXPECT_EQ(service.terminate(), 0);
}

// With the device stalled and 200 calls queued behind the one it holds: GET /health answers
// while that call still plays, the queue holds no thread, and SIGTERM answers every call not
// yet started 503 (error 1) instead of starting it.
TEST(VoiceEndToEnd, WithCallsQueuedOnAStalledDeviceHealthAnswersAndSigtermRefusesTheRest)
{
    testApplication();
    TestPcmDevice device;
    ASSERT_TRUE(device.setMode("pace"));
    ServiceProcess service(settings(device.config) + QStringLiteral("playback_margin_ms=60000\n"),
                           QStringLiteral("GUI_audioReady=true\n"), ServiceProcess::Speech::AsConfigured);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(sayText(service.port(), "Left"));
    const int idleThreads = service.threadCount();

    ASSERT_TRUE(device.setMode("stall"));
    const int from = service.log().size();
    RawClient held(service.port());
    ASSERT_TRUE(held.send(sayTextRequest("Held by the device")));
    ASSERT_TRUE(service.waitForLog([](const QStringList& lines) { return playedSamples(lines) > 0; }, from));
    constexpr int kQueued = 200;
    std::vector<std::unique_ptr<RawClient>> queued;
    for (int i = 0; i < kQueued; ++i) {
        queued.push_back(std::make_unique<RawClient>(service.port()));
        ASSERT_TRUE(queued.back()->send(sayTextRequest("Queued")));
    }
    QElapsedTimer clock;
    clock.start();
    const std::string healthAnswer = service.whileReadingLog([port = service.port()] {
        RawClient health(port);
        health.send(kHealthRequest);
        return health.readAnswer(30000);
    });
    RecordProperty("health_ms_with_calls_queued", static_cast<int>(clock.elapsed()));
    EXPECT_EQ(statusOf(healthAnswer), 200) << healthAnswer;
    EXPECT_TRUE(held.received().empty() && !held.closedByServer()) << "answered while the held call plays";
    EXPECT_EQ(service.threadCount(), idleThreads) << "a queued call holds no thread";

    EXPECT_EQ(service.terminate(), 0);
    int refused = 0;
    for (auto& client : queued) {
        const std::string answer = client->readAnswer(10000);
        refused += statusOf(answer) == 503 && answer.find("{\"error\":1,") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(refused, kQueued);
    EXPECT_EQ(service.log().filter(QStringLiteral("vocalizing")).size(), 2) << "nothing queued was started";
}
