// The real process speaking through a real ALSA PCM: the test configuration's
// app_out_announcement is the file plugin over "null" writing into a FIFO, which the test
// drains at the pace of a 22000 Hz 16-bit mono device. Requests arrive over HTTP.
#include "AlsaTestConfig.h"
#include "FifoDrain.h"
#include "PlayedSamples.h"
#include "ServiceProcess.h"
#include "TestApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <httplib.h>

#include "ve.h"
#include "vplatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <thread>

namespace {

constexpr int kBytesPerSecond = 44000;

QString settings(const QString& alsaConfig, const QString& channel = QString())
{
    QString ini = QStringLiteral("alsa_config=%1\n[nuance]\nvoice_engine_install_path=%2\n").arg(alsaConfig, sourceVoices());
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

double rms(const QByteArray& bytes)
{
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
    const int count = bytes.size() / 2;
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / count) : 0;
}

uint32_t collect(VE_HINSTANCE, void* userData, VE_CALLBACKMSG* message)
{
    static std::vector<char> lent(1320000);
    auto* samples = static_cast<QByteArray*>(userData);
    auto* out = static_cast<VE_OUTDATA*>(message->param);
    if (message->code == VE_MSG_OUTBUF_REQ) {
        out->size = lent.size();
        out->buffer = lent.data();
    } else if (message->code == VE_MSG_OUTBUF_DONE && message->value != VE_OUTBUF_IGNORE) {
        samples->append(static_cast<const char*>(out->buffer), static_cast<int>(out->size & ~quint64(1)));
    }
    return 0;
}

// The speech engine's own rendering of `text`, straight from libve.so in this process:
// what the service must deliver to the device, byte for byte.
QByteArray referenceSpeech(const std::string& text, const char* voice, quint16 volume)
{
    const QByteArray directory = QFile::encodeName(sourceVoices());
    const char* paths[] = {directory.constData()};
    VplatformInstall install{};
    install.version = VPLATFORM_INSTALL_VERSION;
    install.dataDirectoryCount = 1;
    install.dataDirectories = paths;
    VplatformInterfaces interfaces{};
    interfaces.version = 0x0520;
    vplatform_GetInterfaces(&interfaces, &install);
    QByteArray samples;
    VE_HSPEECH speech{};
    VE_HINSTANCE instance{};
    if (ve_ttsInitialize(&interfaces, &speech) == VE_OK) {
        if (ve_ttsOpen(speech, interfaces.heapHandle, interfaces.logHandle, &instance) == VE_OK) {
            VE_PARAM params[2]{};
            params[0].id = VE_PARAM_VOICE;
            std::strncpy(params[0].value.text, voice, VE_PARAM_VALUE_BYTES - 1);
            params[1].id = VE_PARAM_VOLUME;
            params[1].value.number = volume;
            const VE_OUTDEVINFO device{&samples, &collect};
            const VE_INTEXT input{VE_TEXT_PLAIN, text.size(), text.data()};
            if (ve_ttsSetParamList(instance, params, 2) != VE_OK || ve_ttsSetOutDevice(instance, &device) != VE_OK ||
                ve_ttsProcessText2Speech(instance, &input) != VE_OK)
                samples.clear();
            ve_ttsClose(instance);
        }
        ve_ttsUnInitialize(speech);
    }
    vplatform_ReleaseInterfaces(&interfaces);
    return samples;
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

} // namespace

TEST(VoiceEndToEnd, AnswerFollowsThePlayedSpeech)
{
    testApplication();
    PacedDevice device;
    FifoDrain& drain = device.drain;
    ASSERT_TRUE(drain.isOpen());
    const QString& config = device.config;
    ServiceProcess service(settings(config), QStringLiteral("GUI_audioReady=true\n"),
                           ServiceProcess::Speech::AsConfigured);
    ASSERT_TRUE(service.start());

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
    PacedDevice device;
    FifoDrain& drain = device.drain;
    ASSERT_TRUE(drain.isOpen());
    const QString& config = device.config;
    ServiceProcess service(settings(config), QStringLiteral("GUI_audioReady=false\n"),
                           ServiceProcess::Speech::AsConfigured);
    ASSERT_TRUE(service.start());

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

TEST(VoiceEndToEnd, RepeatedOpenFailuresEndTheProcessWithStatusOne)
{
    testApplication();
    QTemporaryDir dir;
    // The configuration defines the announcement channel, but the service plays on another.
    const QString config = AlsaTestConfig::write(dir.filePath(QStringLiteral("alsa.conf")),
                                                 QStringLiteral("app_out_announcement"), dir.filePath("unused.raw"));
    ServiceProcess service(settings(config, QStringLiteral("vizoro_no_such_pcm")), QStringLiteral("GUI_audioReady=true\n"),
                           ServiceProcess::Speech::AsConfigured);
    ASSERT_TRUE(service.start());

    for (int i = 0; i < 20; ++i) {
        const auto answer = sayText(service.port(), "Left");
        ASSERT_TRUE(answer) << "request " << i + 1;
        EXPECT_EQ(answer->status, 200);
    }
    EXPECT_TRUE(service.isRunning());
    sayText(service.port(), "Left"); // the 21st: its answer may or may not leave before the exit
    ASSERT_TRUE(service.waitForLog([](const QStringList& lines) {
        return lines.contains(QStringLiteral("ERROR VoiceEngine: play(): failed to open the ALSA device 20 times in a row, "
                                             "exiting with a failure to force a restart... "));
    }));
    EXPECT_EQ(service.waitForExit(), 1);
    EXPECT_EQ(service.log().count(QStringLiteral("ERROR VoiceEngine: Failed to open the ALSA device ")), 21);
}
