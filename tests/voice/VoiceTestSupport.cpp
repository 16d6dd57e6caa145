#include "VoiceTestSupport.h"

#include "Logger.h"

#include <QDir>

#include <cmath>

QCoreApplication* voiceTestApplication()
{
    static int argc = 1;
    static char name[] = "voice_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return app;
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

LogCapture::LogCapture()
{
    Logger::setSink([this](const QString& line) {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.append(line);
    });
}

LogCapture::~LogCapture()
{
    Logger::setSink({});
}

QStringList LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLines.clear();
}

QString sourceVoices()
{
    return QDir(QString::fromLocal8Bit(qgetenv("VIZORO_SOURCE_DIR"))).filePath(QStringLiteral("voices"));
}

QByteArray rawFileAlsaConfig(const QString& pcmName, const QString& output)
{
    return QStringLiteral("pcm.%1 {\n    type file\n    slave.pcm \"null\"\n    file \"%2\"\n    format \"raw\"\n}\n")
        .arg(pcmName, output)
        .toUtf8();
}

double rms(const short* samples, size_t count)
{
    if (count == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}
