#include "AlsaPlaybackDevice.h"

#include "ConfigStringValue.h"
#include "LogLevel.h"
#include "Logger.h"

#include <QFile>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

ConfigStringValue
    AlsaConfigFile(QStringLiteral("framework/alsa_config"), QString(),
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
    Logger::log(nullptr, message, LogLevel::Warn);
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

// Only the thread that runs the current call touches it; the owner reads it between calls.
struct AlsaPlaybackDevice::Handle
{
    snd_pcm_t* pcm = nullptr;
    snd_config_t* config = nullptr; // merged configuration the PCM was opened with, or null

    void release()
    {
        if (pcm)
            snd_pcm_close(pcm);
        pcm = nullptr;
        if (config)
            snd_config_delete(config);
        config = nullptr;
    }
};

AlsaPlaybackDevice::AlsaPlaybackDevice()
    : mHandle(std::make_shared<Handle>())
{
}

AlsaPlaybackDevice::~AlsaPlaybackDevice()
{
    close();
}

void AlsaPlaybackDevice::setDeadline(Clock::time_point deadline)
{
    mDeadline = deadline;
    mHasDeadline = true;
}

AlsaPlaybackDevice::Clock::time_point AlsaPlaybackDevice::deadline() const
{
    return mHasDeadline ? mDeadline : Clock::now() + kDefaultCallLimit;
}

bool AlsaPlaybackDevice::isOpen() const
{
    return mHandle->pcm != nullptr;
}

bool AlsaPlaybackDevice::fail(const char* what, int code)
{
    mLastFailure = Failure::Error;
    mLastError = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(snd_strerror(code)));
    return false;
}

bool AlsaPlaybackDevice::call(const char* what, DeadlineWorker::Call work, Clock::time_point deadline,
                              bool interruptible)
{
    if (!mWorker) {
        if (mStuckCalls->load() >= kMaxStuckCalls) {
            mLastFailure = Failure::Stuck;
            mLastError = QStringLiteral("%1: the device is still stuck in an earlier call").arg(QLatin1String(what));
            return false;
        }
        std::string reason;
        mWorker = DeadlineWorker::create(&reason);
        if (!mWorker) {
            mLastFailure = Failure::Error;
            mLastError = QStringLiteral("%1: cannot start a thread for the device: %2")
                             .arg(QLatin1String(what), QString::fromLocal8Bit(reason.c_str()));
            // The caller counts it as a failed device; this line says what failed.
            Logger::log(nullptr, mLastError, LogLevel::Warn);
            return false;
        }
    }
    int result = 0;
    switch (mWorker->run(std::move(work), deadline, interruptible, &result)) {
    case DeadlineWorker::Outcome::Finished:
        if (result < 0)
            return fail(what, result);
        mLastFailure = Failure::None;
        mLastError.clear();
        return true;
    case DeadlineWorker::Outcome::TimedOut:
        mLastFailure = Failure::TimedOut;
        mLastError = QStringLiteral("%1: the device did not answer in time").arg(QLatin1String(what));
        break;
    case DeadlineWorker::Outcome::Terminating:
        mLastFailure = Failure::Terminating;
        mLastError = QStringLiteral("%1: the process is terminating").arg(QLatin1String(what));
        break;
    }
    if (mWorker->isBusy())
        abandon();
    return false;
}

void AlsaPlaybackDevice::abandon()
{
    // The stuck call may return one day; its thread then gives the PCM back.
    std::shared_ptr<Handle> handle = std::move(mHandle);
    std::shared_ptr<std::atomic<int>> stuck = mStuckCalls;
    ++*stuck;
    mWorker->abandon([handle, stuck] {
        handle->release();
        --*stuck;
    });
    mWorker.reset();
    mHandle = std::make_shared<Handle>();
    mConfigured = false;
}

bool AlsaPlaybackDevice::open(const char* name)
{
    close();
    routeAlsaMessages();
    if (!name)
        return fail("open", -EINVAL);
    const QString extra = AlsaConfigFile.value();
    const std::string pcmName = name;
    auto handle = mHandle;
    // A file PCM opens its file here, which blocks on a FIFO without a reader.
    return call(
        "open",
        [handle, pcmName, extra] {
            int result = 0;
            if (!extra.isEmpty()) {
                handle->config = mergedConfiguration(extra, &result);
                if (!handle->config)
                    return result;
                result = snd_pcm_open_lconf(&handle->pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, 0, handle->config);
            } else {
                result = snd_pcm_open(&handle->pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
            }
            if (result < 0) {
                handle->pcm = nullptr;
                handle->release();
            }
            return result;
        },
        deadline(), true);
}

bool AlsaPlaybackDevice::configure(snd_pcm_format_t format, snd_pcm_access_t access, unsigned channels, unsigned rate,
                                   bool softResample, unsigned latencyUs)
{
    mConfigured = false;
    if (!isOpen())
        return fail("configure", -EBADFD);
    snd_pcm_t* pcm = mHandle->pcm;
    if (!call(
            "configure",
            [=] { return snd_pcm_set_params(pcm, format, access, channels, rate, softResample ? 1 : 0, latencyUs); },
            deadline(), true))
        return false;
    mChannels = channels == 0 ? 1 : channels;
    mConfigured = true;
    return true;
}

bool AlsaPlaybackDevice::prepare()
{
    if (!isOpen())
        return fail("prepare", -EBADFD);
    snd_pcm_t* pcm = mHandle->pcm;
    return call(
        "prepare", [pcm] { return snd_pcm_prepare(pcm); }, deadline(), true);
}

bool AlsaPlaybackDevice::write(const short* samples, unsigned long frames)
{
    if (!isConfigured())
        return fail("write", -EBADFD);
    snd_pcm_t* pcm = mHandle->pcm;
    const unsigned channels = mChannels;
    // The worker may outlive this call (a write that never returns): it writes its own copy.
    auto copy = std::make_shared<std::vector<short>>(samples, samples + frames * channels);
    return call(
        "write",
        [pcm, channels, copy, frames] {
            const short* next = copy->data();
            unsigned long left = frames;
            while (left > 0) {
                const snd_pcm_sframes_t written = snd_pcm_writei(pcm, next, left);
                if (written >= 0) {
                    next += static_cast<unsigned long>(written) * channels;
                    left -= static_cast<unsigned long>(written);
                    continue;
                }
                if (written == -EAGAIN) {
                    snd_pcm_wait(pcm, 100);
                    continue;
                }
                // Underrun (-EPIPE), suspend (-ESTRPIPE) and interrupted calls are recoverable;
                // a device that is gone (-ENODEV, -EBADFD, -EIO) is not.
                const int recovered = snd_pcm_recover(pcm, static_cast<int>(written), 1);
                if (recovered < 0)
                    return recovered;
            }
            return 0;
        },
        deadline(), true);
}

bool AlsaPlaybackDevice::drain()
{
    if (!isOpen())
        return fail("drain", -EBADFD);
    snd_pcm_t* pcm = mHandle->pcm;
    return call(
        "drain", [pcm] { return snd_pcm_drain(pcm); }, deadline(), true);
}

void AlsaPlaybackDevice::close()
{
    mConfigured = false;
    if (!isOpen() && !mHandle->config)
        return;
    auto handle = mHandle;
    call(
        "close",
        [handle] {
            handle->release();
            return 0;
        },
        Clock::now() + kCloseLimit, false);
}
