#include "ReferenceSynth.h"

#include <espeak-ng/speak_lib.h>

#include <fstream>

namespace {
std::vector<int16_t>* g_out = nullptr;

int collect(short* samples, int count, espeak_EVENT*)
{
    if (samples && count > 0)
        g_out->insert(g_out->end(), samples, samples + count);
    return 0;
}
} // namespace

ReferenceSynth::Voice ReferenceSynth::readVoice(const std::string& voicesDir, const std::string& folder,
                                                const std::string& voice)
{
    Voice result;
    std::ifstream file(voicesDir + "/" + folder + "/" + voice + ".dat");
    std::string line;
    std::string name;
    std::string variant;
    while (std::getline(file, line)) {
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "espeak-voice")
            name = value;
        else if (key == "variant")
            variant = value;
        else if (key == "pitch")
            result.pitch = std::stoi(value);
        else if (key == "range")
            result.range = std::stoi(value);
        else if (key == "rate")
            result.rate = std::stoi(value);
    }
    result.synthVoice = variant.empty() ? name : name + "+" + variant;
    return result;
}

ReferenceSynth::ReferenceSynth()
{
    m_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
    espeak_SetSynthCallback(&collect);
}

bool ReferenceSynth::speak(const Voice& voice, const std::string& text, std::vector<int16_t>& out)
{
    out.clear();
    g_out = &out;
    if (espeak_SetVoiceByName(voice.synthVoice.c_str()) != EE_OK)
        return false;
    espeak_SetParameter(espeakRATE, voice.rate, 0);
    espeak_SetParameter(espeakPITCH, voice.pitch, 0);
    espeak_SetParameter(espeakRANGE, voice.range, 0);
    return espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr)
        == EE_OK;
}
