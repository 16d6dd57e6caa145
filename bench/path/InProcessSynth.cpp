#include "InProcessSynth.h"

#include <espeak-ng/speak_lib.h>

#include <cstring>

namespace {

std::vector<int16_t> g_samples;

int collect(short* samples, int count, espeak_EVENT*)
{
    if (samples && count > 0)
        g_samples.insert(g_samples.end(), samples, samples + count);
    return 0;
}

} // namespace

InProcessSynth::InProcessSynth()
{
    static const int rate = [] {
        const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
        espeak_SetSynthCallback(&collect);
        if (r <= 0 || espeak_SetVoiceByName("en-us+f3") != EE_OK)
            return 0;
        espeak_SetParameter(espeakRATE, 170, 0);
        espeak_SetParameter(espeakPITCH, 55, 0);
        espeak_SetParameter(espeakRANGE, 50, 0);
        g_samples.reserve(1 << 20);
        return r;
    }();
    m_rate = rate;
}

const std::vector<int16_t>& InProcessSynth::speak(const char* text)
{
    g_samples.clear();
    espeak_Synth(text, std::strlen(text) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    return g_samples;
}
