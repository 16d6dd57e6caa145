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

// eSpeak NG's defaults, which a voice that leaves a setting at 0 speaks with.
constexpr int kEspeakPitch = 50;
constexpr int kEspeakRange = 50;

// The samples eSpeak NG's callback appends to: those of the object rendering.
std::vector<int16_t>* g_espeakTarget = nullptr;
// The voice eSpeak NG has loaded, with its settings.
ReferenceSynth::Voice g_espeakLoaded;

int collect(short* samples, int count, espeak_EVENT*)
{
    if (g_espeakTarget && samples && count > 0)
        g_espeakTarget->insert(g_espeakTarget->end(), samples, samples + count);
    return 0;
}

int espeakRate()
{
    static const int rate = [] {
        const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
        espeak_SetSynthCallback(&collect);
        return r;
    }();
    return rate;
}

cst_voice* registerFlite(const std::string& name)
{
    static const bool initialised = (flite_init(), true);
    (void)initialised;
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

bool sameEspeakVoice(const ReferenceSynth::Voice& a, const ReferenceSynth::Voice& b)
{
    return a.synthVoice == b.synthVoice && a.pitch == b.pitch && a.range == b.range && a.rate == b.rate;
}

// Moves all `size` bytes through `transfer` (::read or ::write); false when the pipe ends
// first.
template <typename Byte, typename Transfer>
bool transferAll(int fd, Byte* bytes, size_t size, Transfer transfer)
{
    while (size) {
        const ssize_t n = transfer(fd, bytes, size);
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t size)
{
    return transferAll(fd, static_cast<const char*>(data), size, &::write);
}

bool readAll(int fd, void* data, size_t size)
{
    return transferAll(fd, static_cast<char*>(data), size, &::read);
}

[[noreturn]] void renderInChild(const ReferenceSynth::Voice& voice, const std::string& text, int fd)
{
    ReferenceSynth synth(voice);
    const std::vector<int16_t>& samples = synth.render(text);
    const int32_t rate = samples.empty() ? 0 : synth.rate();
    const uint64_t count = rate > 0 ? samples.size() : 0;
    writeAll(fd, &rate, sizeof rate);
    writeAll(fd, &count, sizeof count);
    writeAll(fd, samples.data(), count * sizeof(int16_t));
    ::_exit(0);
}

} // namespace

ReferenceSynth::Voice ReferenceSynth::readVoice(const std::string& voicesDir, const std::string& folder,
                                                const std::string& voice)
{
    Voice result;
    result.pitch = 50;
    result.range = 50;
    result.rate = 175;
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

ReferenceSynth::ReferenceSynth(Voice voice)
    : m_voice(std::move(voice))
{
    m_samples.reserve(1 << 20);
    if (m_voice.flite) {
        m_flite = registerFlite(m_voice.synthVoice);
        m_ok = m_flite != nullptr;
    } else {
        m_rate = espeakRate();
        m_ok = m_rate > 0 && selectEspeakVoice();
    }
}

const std::vector<int16_t>& ReferenceSynth::render(const std::string& text)
{
    m_samples.clear();
    const bool rendered = m_ok && (m_voice.flite ? renderFlite(text) : renderEspeak(text));
    if (!rendered)
        m_samples.clear();
    return m_samples;
}

bool ReferenceSynth::selectEspeakVoice()
{
    g_espeakLoaded = Voice();
    if (espeak_SetVoiceByName(m_voice.synthVoice.c_str()) != EE_OK)
        return false;
    espeak_SetParameter(espeakRATE, m_voice.rate ? m_voice.rate : espeakRATE_NORMAL, 0);
    espeak_SetParameter(espeakPITCH, m_voice.pitch ? m_voice.pitch : kEspeakPitch, 0);
    espeak_SetParameter(espeakRANGE, m_voice.range ? m_voice.range : kEspeakRange, 0);
    g_espeakLoaded = m_voice;
    return true;
}

bool ReferenceSynth::renderEspeak(const std::string& text)
{
    if (!sameEspeakVoice(g_espeakLoaded, m_voice) && !selectEspeakVoice())
        return false;
    g_espeakTarget = &m_samples;
    const espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                             nullptr, nullptr);
    g_espeakTarget = nullptr;
    return result == EE_OK;
}

bool ReferenceSynth::renderFlite(const std::string& text)
{
    if (m_voice.rate)
        flite_feat_set_float(m_flite->features, "duration_stretch", 175.0f / float(m_voice.rate));
    cst_wave* wave = flite_text_to_wave(text.c_str(), m_flite);
    if (!wave)
        return false;
    m_samples.assign(wave->samples, wave->samples + wave->num_samples);
    m_rate = wave->sample_rate;
    delete_wave(wave);
    return true;
}
