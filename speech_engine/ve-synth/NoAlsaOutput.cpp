// The ALSA calls libflite is linked against, without a device behind them.
//
// libflite plays audio itself when asked to, so it needs libasound.so.2, which the
// helper would otherwise map (about 280 kB of resident set in every helper that speaks a
// flite voice, and more pages for the fork per text to share). The helper only ever asks
// flite for samples, which never opens a device: it opens this library, whose soname is
// libasound.so.2, before libflite, and the dynamic loader gives libflite the library of
// that name that is already loaded. Should flite ever ask for a device, it gets none.
// Only the calls libflite makes are here, under the version they are linked with
// (NoAlsaOutput.map).
#include <alsa/asoundlib.h>

#include <cerrno>

namespace {
constexpr int kNoDevice = -ENODEV;
}

extern "C" {

__attribute__((visibility("default"))) int snd_pcm_open(snd_pcm_t** pcm, const char*, snd_pcm_stream_t, int)
{
    if (pcm)
        *pcm = nullptr;
    return kNoDevice;
}

__attribute__((visibility("default"))) int snd_pcm_close(snd_pcm_t*)
{
    return 0;
}

__attribute__((visibility("default"))) int snd_pcm_prepare(snd_pcm_t*)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) int snd_pcm_drain(snd_pcm_t*)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) int snd_pcm_drop(snd_pcm_t*)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) int snd_pcm_resume(snd_pcm_t*)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) int snd_pcm_wait(snd_pcm_t*, int)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) snd_pcm_state_t snd_pcm_state(snd_pcm_t*)
{
    return SND_PCM_STATE_DISCONNECTED;
}

__attribute__((visibility("default"))) snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t*, const void*, snd_pcm_uframes_t)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) int snd_pcm_set_params(snd_pcm_t*, snd_pcm_format_t, snd_pcm_access_t,
                                                              unsigned int, unsigned int, int, unsigned int)
{
    return kNoDevice;
}

// The parameter block flite reserves on its stack before configuring a device it opened.
__attribute__((visibility("default"))) size_t snd_pcm_hw_params_sizeof(void)
{
    return sizeof(void*);
}

__attribute__((visibility("default"))) int snd_pcm_hw_params_any(snd_pcm_t*, snd_pcm_hw_params_t*)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) int snd_pcm_hw_params(snd_pcm_t*, snd_pcm_hw_params_t*)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) int snd_pcm_hw_params_set_access(snd_pcm_t*, snd_pcm_hw_params_t*,
                                                                        snd_pcm_access_t)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) int snd_pcm_hw_params_set_format(snd_pcm_t*, snd_pcm_hw_params_t*,
                                                                        snd_pcm_format_t)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) int snd_pcm_hw_params_set_channels(snd_pcm_t*, snd_pcm_hw_params_t*,
                                                                          unsigned int)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) int snd_pcm_hw_params_set_rate(snd_pcm_t*, snd_pcm_hw_params_t*, unsigned int,
                                                                      int)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) int snd_config_update_free_global(void)
{
    return 0;
}

__attribute__((visibility("default"))) const char* snd_strerror(int)
{
    return "no audio output in the synthesis helper";
}

} // extern "C"
