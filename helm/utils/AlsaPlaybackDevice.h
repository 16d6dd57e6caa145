#pragma once

#include <alsa/asoundlib.h>

#include <QString>

// A blocking ALSA playback stream opened by PCM name: a thin layer over libasound.
//
// Before a PCM is opened, the file named by the setting "framework/alsa_config" (when set)
// is merged over the system's ALSA configuration, so that it may define or redefine PCMs
// such as "app_out_announcement". States: closed, open, configured (open with hardware and
// software parameters set, ready for a stream after prepare()). All calls are made by one
// thread at a time; misuse (writing to a closed device, ...) fails and never crashes.
class AlsaPlaybackDevice
{
public:
    AlsaPlaybackDevice() = default;
    ~AlsaPlaybackDevice();

    AlsaPlaybackDevice(const AlsaPlaybackDevice&) = delete;
    AlsaPlaybackDevice& operator=(const AlsaPlaybackDevice&) = delete;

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

    bool isOpen() const { return mPcm != nullptr; }
    bool isConfigured() const { return mPcm != nullptr && mConfigured; }
    unsigned channels() const { return mChannels; }
    // The text of the last ALSA failure (empty after success), for diagnostics.
    QString lastError() const { return mLastError; }

private:
    bool fail(const char* what, int code);

    snd_pcm_t* mPcm = nullptr;
    snd_config_t* mConfig = nullptr; // merged configuration the PCM was opened with, or null
    bool mConfigured = false;
    unsigned mChannels = 1;
    QString mLastError;
};
