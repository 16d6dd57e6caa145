#include "AlsaPlaybackDevice.h"

#include "ConfigStringValue.h"
#include "Logger.h"

#include <QFile>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

ConfigStringValue AlsaConfigFile(QStringLiteral("framework/alsa_config"), QString(),
                                 QStringLiteral("ALSA configuration file merged before a PCM is opened (defines the channel)"));

// libasound reports details (an unknown PCM, a bad configuration line) on stderr by
// itself; they go to the log as whole lines instead.
void logAlsaMessage(const char* file, int line, const char* function, int error, const char* format, ...)
{
    Q_UNUSED(file);
    Q_UNUSED(line);
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    QString message = QStringLiteral("ALSA: %1").arg(QString::fromLocal8Bit(text));
    if (function)
        message += QStringLiteral(" (%1)").arg(QLatin1String(function));
    if (error)
        message += QStringLiteral(": %1").arg(QString::fromLocal8Bit(snd_strerror(error)));
    Logger::log(nullptr, message, QStringLiteral("WARN"));
}

void routeAlsaMessages()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&logAlsaMessage); });
}

// The system configuration with `file` loaded over it; null (and *error set) on failure.
snd_config_t* mergedConfiguration(const QString& file, int* error)
{
    snd_config_t* top = nullptr;
    *error = snd_config_update_ref(&top);
    if (*error < 0)
        return nullptr;
    snd_config_t* merged = nullptr;
    *error = snd_config_copy(&merged, top);
    snd_config_unref(top);
    if (*error < 0)
        return nullptr;
    snd_input_t* input = nullptr;
    *error = snd_input_stdio_open(&input, QFile::encodeName(file).constData(), "r");
    if (*error >= 0) {
        *error = snd_config_load(merged, input);
        snd_input_close(input);
    }
    if (*error < 0) {
        snd_config_delete(merged);
        return nullptr;
    }
    return merged;
}

} // namespace

AlsaPlaybackDevice::~AlsaPlaybackDevice()
{
    close();
}

bool AlsaPlaybackDevice::fail(const char* what, int code)
{
    mLastError = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(snd_strerror(code)));
    return false;
}

bool AlsaPlaybackDevice::open(const char* name)
{
    close();
    routeAlsaMessages();
    if (!name)
        return fail("open", -EINVAL);
    const QString extra = AlsaConfigFile.value();
    int result = 0;
    if (!extra.isEmpty()) {
        mConfig = mergedConfiguration(extra, &result);
        if (!mConfig)
            return fail("framework/alsa_config", result);
        result = snd_pcm_open_lconf(&mPcm, name, SND_PCM_STREAM_PLAYBACK, 0, mConfig);
    } else {
        result = snd_pcm_open(&mPcm, name, SND_PCM_STREAM_PLAYBACK, 0);
    }
    if (result < 0) {
        mPcm = nullptr;
        close();
        return fail("open", result);
    }
    mLastError.clear();
    return true;
}

bool AlsaPlaybackDevice::configure(snd_pcm_format_t format, snd_pcm_access_t access, unsigned channels,
                                   unsigned rate, bool softResample, unsigned latencyUs)
{
    mConfigured = false;
    if (!mPcm)
        return fail("configure", -EBADFD);
    const int result = snd_pcm_set_params(mPcm, format, access, channels, rate, softResample ? 1 : 0, latencyUs);
    if (result < 0)
        return fail("configure", result);
    mChannels = channels == 0 ? 1 : channels;
    mConfigured = true;
    return true;
}

bool AlsaPlaybackDevice::prepare()
{
    if (!mPcm)
        return fail("prepare", -EBADFD);
    const int result = snd_pcm_prepare(mPcm);
    return result < 0 ? fail("prepare", result) : true;
}

bool AlsaPlaybackDevice::write(const short* samples, unsigned long frames)
{
    if (!mPcm || !mConfigured)
        return fail("write", -EBADFD);
    const short* next = samples;
    unsigned long left = frames;
    while (left > 0) {
        const snd_pcm_sframes_t written = snd_pcm_writei(mPcm, next, left);
        if (written >= 0) {
            next += static_cast<unsigned long>(written) * mChannels;
            left -= static_cast<unsigned long>(written);
            continue;
        }
        if (written == -EAGAIN) {
            snd_pcm_wait(mPcm, 100);
            continue;
        }
        // Underrun (-EPIPE), suspend (-ESTRPIPE) and interrupted calls are recoverable.
        const int recovered = snd_pcm_recover(mPcm, static_cast<int>(written), 1);
        if (recovered < 0)
            return fail("write", recovered);
    }
    return true;
}

bool AlsaPlaybackDevice::drain()
{
    if (!mPcm)
        return fail("drain", -EBADFD);
    const int result = snd_pcm_drain(mPcm);
    return result < 0 ? fail("drain", result) : true;
}

void AlsaPlaybackDevice::close()
{
    if (mPcm) {
        snd_pcm_close(mPcm);
        mPcm = nullptr;
    }
    if (mConfig) {
        snd_config_delete(mConfig);
        mConfig = nullptr;
    }
    mConfigured = false;
}
