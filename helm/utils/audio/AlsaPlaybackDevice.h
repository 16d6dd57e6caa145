#pragma once

#include "HelmUtilsExport.h"

#include "DeadlineWorker.h"

#include <alsa/asoundlib.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

// An ALSA playback stream opened by PCM name: a thin layer over libasound whose waits are
// all bounded.
//
// Before a PCM is opened, the file named by the setting "framework/alsa_config" (when set)
// is merged over the system's ALSA configuration, so that it may define or redefine PCMs
// such as "app_out_announcement". States: closed, open, configured (open with hardware and
// software parameters set, ready for a stream after prepare()). All calls are made by one
// thread at a time; misuse (writing to a closed device, ...) fails and never crashes.
//
// libasound's calls run on a worker thread of the device; the caller waits for each until
// the deadline (setDeadline) and, except for close(), until SIGTERM/SIGINT. A call that is
// still blocked then (a device that stopped taking audio, a file PCM writing into a FIFO
// nobody reads) is left behind with its PCM: the device counts as closed, is never touched
// again, and the next open() starts afresh once the call left behind has returned.
class HELM_UTILS_EXPORT AlsaPlaybackDevice
{
public:
    using Clock = std::chrono::steady_clock;

    enum class Failure {
        None,
        Error,       // libasound reported an error (lastError() names it)
        TimedOut,    // the call did not return by the deadline; the device was left behind
        Terminating, // the process is terminating; a call in progress was left behind
        Stuck,       // a call left behind earlier has not returned yet: nothing was started
    };

    // Calls left behind that may still be stuck at once; while that many are, every call
    // fails (Stuck) without starting a thread, so a device that stalls again and again
    // holds one thread and one PCM, not one per stall.
    static constexpr int kMaxStuckCalls = 1;

    // Each call without a deadline of its own may take this long.
    static constexpr std::chrono::milliseconds kDefaultCallLimit{10000};
    // close() is not interrupted by termination (a file PCM completes its file when
    // closed), but may take no longer than this.
    static constexpr std::chrono::milliseconds kCloseLimit{2000};

    AlsaPlaybackDevice();
    ~AlsaPlaybackDevice();

    AlsaPlaybackDevice(const AlsaPlaybackDevice&) = delete;
    AlsaPlaybackDevice& operator=(const AlsaPlaybackDevice&) = delete;

    // Every later call, close() excepted, ends by `deadline`.
    void setDeadline(Clock::time_point deadline);

    // Opens `name` for blocking playback. A device that is open is closed first.
    bool open(const char* name);
    // snd_pcm_set_params: format, access, channels, rate, soft resampling, latency in us.
    bool configure(snd_pcm_format_t format, snd_pcm_access_t access, unsigned channels, unsigned rate,
                   bool softResample, unsigned latencyUs);
    // Readies a configured device for a new stream after drain().
    bool prepare();
    // Blocks until every frame has been accepted, recovering from underruns.
    bool write(const short* samples, unsigned long frames);
    // Blocks until every accepted frame has been played.
    bool drain();
    void close();

    bool isOpen() const;
    bool isConfigured() const { return isOpen() && mConfigured; }
    unsigned channels() const { return mChannels; }
    // How the last call failed, and its text ("write: No such device"; empty after success).
    Failure lastFailure() const { return mLastFailure; }
    QString lastError() const { return mLastError; }

private:
    // The PCM and the configuration it was opened with, shared with the worker thread.
    struct Handle;

    bool call(const char* what, DeadlineWorker::Call work, Clock::time_point deadline, bool interruptible);
    bool fail(const char* what, int code);
    void abandon();
    Clock::time_point deadline() const;

    std::shared_ptr<Handle> mHandle;
    std::unique_ptr<DeadlineWorker> mWorker;
    // Calls left behind and not returned yet; their threads count it down.
    std::shared_ptr<std::atomic<int>> mStuckCalls = std::make_shared<std::atomic<int>>(0);
    Clock::time_point mDeadline{};
    bool mHasDeadline = false;
    bool mConfigured = false;
    unsigned mChannels = 1;
    Failure mLastFailure = Failure::None;
    QString mLastError;
};
