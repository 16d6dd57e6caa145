// The audio output library eSpeak NG is linked against, without any audio output.
//
// libespeak-ng needs libpcaudio.so.0, which loads PulseAudio, ALSA, X11, D-Bus and a
// dozen codecs: about 3 MB of resident set and 25 more libraries in every helper, each
// of which also makes the fork per text dearer. The helper only ever asks eSpeak NG for
// samples (AUDIO_OUTPUT_SYNCHRONOUS), which never opens an audio device, so it links this
// library under the same name instead: the dynamic loader takes an already loaded
// library of that name for eSpeak NG's dependency. Should eSpeak NG ever ask for a
// device, it gets none and reports an audio error.
#include <cstddef>

namespace {
constexpr int kNoDevice = -1;
}

extern "C" {

struct audio_object;

__attribute__((visibility("default"))) audio_object* create_audio_device_object(const char*, const char*, const char*)
{
    return nullptr;
}

__attribute__((visibility("default"))) int audio_object_open(audio_object*, int, unsigned int, unsigned char)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) void audio_object_close(audio_object*)
{
}

__attribute__((visibility("default"))) void audio_object_destroy(audio_object*)
{
}

__attribute__((visibility("default"))) int audio_object_write(audio_object*, const void*, size_t)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) int audio_object_drain(audio_object*)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) int audio_object_flush(audio_object*)
{
    return kNoDevice;
}

__attribute__((visibility("default"))) const char* audio_object_strerror(audio_object*, int)
{
    return "no audio output in the synthesis helper";
}

} // extern "C"
