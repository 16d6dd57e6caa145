#include "ReferenceSynth.h"

#include <espeak-ng/speak_lib.h>
#include <flite/flite.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
cst_voice* register_cmu_us_slt(const char*);
cst_voice* register_cmu_us_rms(const char*);
cst_voice* register_cmu_us_awb(const char*);
cst_voice* register_cmu_us_kal16(const char*);
cst_voice* register_cmu_us_kal(const char*);
}

namespace {

std::vector<int16_t> g_samples;

int collect(short* samples, int count, espeak_EVENT*)
{
    if (samples && count > 0)
        g_samples.insert(g_samples.end(), samples, samples + count);
    return 0;
}

bool writeAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool readAll(int fd, void* data, size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

cst_voice* registerFlite(const std::string& name)
{
    const struct
    {
        const char* name;
        cst_voice* (*make)(const char*);
    } voices[] = {{"slt", &register_cmu_us_slt},
                  {"rms", &register_cmu_us_rms},
                  {"awb", &register_cmu_us_awb},
                  {"kal16", &register_cmu_us_kal16},
                  {"kal", &register_cmu_us_kal}};
    for (const auto& voice : voices) {
        if (name == voice.name)
            return voice.make(nullptr);
    }
    return nullptr;
}

int32_t renderFlite(const ReferenceSynth::Voice& voice, const std::string& text)
{
    flite_init();
    cst_voice* flite = registerFlite(voice.synthVoice);
    if (!flite)
        return 0;
    flite_feat_set_float(flite->features, "duration_stretch", 175.0f / float(voice.rate));
    cst_wave* wave = flite_text_to_wave(text.c_str(), flite);
    if (!wave)
        return 0;
    g_samples.assign(wave->samples, wave->samples + wave->num_samples);
    const int32_t rate = wave->sample_rate;
    delete_wave(wave);
    return rate;
}

int32_t renderEspeak(const ReferenceSynth::Voice& voice, const std::string& text)
{
    const int32_t rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
    espeak_SetSynthCallback(&collect);
    if (rate <= 0 || espeak_SetVoiceByName(voice.synthVoice.c_str()) != EE_OK)
        return 0;
    espeak_SetParameter(espeakRATE, voice.rate, 0);
    espeak_SetParameter(espeakPITCH, voice.pitch, 0);
    espeak_SetParameter(espeakRANGE, voice.range, 0);
    const bool ok = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr)
        == EE_OK;
    return ok ? rate : 0;
}

[[noreturn]] void renderInChild(const ReferenceSynth::Voice& voice, const std::string& text, int fd)
{
    const int32_t rate = voice.flite ? renderFlite(voice, text) : renderEspeak(voice, text);
    const uint64_t count = rate > 0 ? g_samples.size() : 0;
    writeAll(fd, &rate, sizeof rate);
    writeAll(fd, &count, sizeof count);
    writeAll(fd, g_samples.data(), count * sizeof(int16_t));
    ::_exit(0);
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
    std::string fliteVoice;
    while (std::getline(file, line)) {
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "synthesiser")
            result.flite = value == "flite";
        else if (key == "flite-voice")
            fliteVoice = value;
        else if (key == "espeak-voice")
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
    result.synthVoice = result.flite ? fliteVoice : variant.empty() ? name : name + "+" + variant;
    return result;
}

bool ReferenceSynth::speak(const Voice& voice, const std::string& text, std::vector<int16_t>& out, int& sampleRate)
{
    out.clear();
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        renderInChild(voice, text, fds[1]);
    }
    ::close(fds[1]);
    int32_t rate = 0;
    uint64_t count = 0;
    bool ok = child > 0 && readAll(fds[0], &rate, sizeof rate) && readAll(fds[0], &count, sizeof count);
    if (ok) {
        out.resize(count);
        ok = readAll(fds[0], out.data(), count * sizeof(int16_t));
    }
    ::close(fds[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    sampleRate = rate;
    return ok && rate > 0;
}
