// The real process speaking through a real ALSA PCM: the test configuration's
// app_out_announcement is the file plugin over "null" writing into a FIFO, which the test
// drains at the pace of a 22000 Hz 16-bit mono device. Requests arrive over HTTP.
#include "FifoDrain.h"
#include "VoiceService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

constexpr int kBytesPerSecond = 44000;

QCoreApplication* application()
{
    static int argc = 1;
    static char name[] = "voice_e2e_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

QString voices()
{
    return QString::fromLocal8Bit(qgetenv("VIZORO_SOURCE_DIR")) + QStringLiteral("/voices");
}

// An ALSA configuration whose `pcm` writes raw samples into `target`.
QString writeAlsaConfig(const QTemporaryDir& dir, const QString& pcm, const QString& target)
{
    const QString path = dir.filePath(QStringLiteral("alsa.conf"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QStringLiteral("pcm.%1 {\n  type file\n  slave.pcm \"null\"\n  file \"%2\"\n  format \"raw\"\n}\n")
                       .arg(pcm, target)
                       .toUtf8());
    }
    return path;
}

QString settings(const QString& alsaConfig, const QString& channel = QString())
{
    QString ini = QStringLiteral("alsa_config=%1\n[nuance]\nvoice_engine_install_path=%2\n").arg(alsaConfig, voices());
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

long playedSamples(const QStringList& lines)
{
    static const QRegularExpression line(QStringLiteral("^INFO VoiceEngine: playing back for \\S+ seconds, (\\d+) samples $"));
    for (const QString& text : lines) {
        const auto match = line.match(text);
        if (match.hasMatch())
            return match.captured(1).toLong();
    }
    return -1;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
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

} // namespace

TEST(VoiceEndToEnd, AnswerFollowsThePlayedSpeech)
{
    application();
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("announcement.fifo"));
    FifoDrain drain(fifo, kBytesPerSecond);
    ASSERT_TRUE(drain.isOpen());
    VoiceService service(settings(writeAlsaConfig(dir, QStringLiteral("app_out_announcement"), fifo)),
                           QStringLiteral("GUI_audioReady=true\n"));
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
        ASSERT_TRUE(waitFor([&] { return drain.consumed() - before >= bytes; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(drain.consumed() - before, bytes);
        const QByteArray audio = drain.bytes().mid(static_cast<int>(before));
        EXPECT_GT(rms(audio), 300.0);
        // Speech has pauses and loud parts: not a constant signal.
        EXPECT_GT(rms(audio.left(static_cast<int>(bytes / 2))), 100.0);
    }
    EXPECT_EQ(service.terminate(), 0);
}

TEST(VoiceEndToEnd, AudioNotReadyRefusesPlayback)
{
    application();
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("announcement.fifo"));
    FifoDrain drain(fifo, kBytesPerSecond);
    ASSERT_TRUE(drain.isOpen());
    VoiceService service(settings(writeAlsaConfig(dir, QStringLiteral("app_out_announcement"), fifo)),
                           QStringLiteral("GUI_audioReady=false\n"));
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
    application();
    QTemporaryDir dir;
    // The configuration defines the announcement channel, but the service plays on another.
    const QString config = writeAlsaConfig(dir, QStringLiteral("app_out_announcement"), dir.filePath("unused.raw"));
    VoiceService service(settings(config, QStringLiteral("vizoro_no_such_pcm")), QStringLiteral("GUI_audioReady=true\n"));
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
