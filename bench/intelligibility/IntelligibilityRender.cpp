// Renders the navigation prompts of a prompt file with every English voice of the
// engine (through libve.so and the real platform layer, as the program speaks), with the
// same voices as they were before flite rendered them (their former eSpeak NG data,
// through libve.so too), and with eSpeak NG and flite called directly in this process,
// for bench/intelligibility/run.sh to transcribe. Writes <out>/<subject>/<nn>.wav
// (16 kHz mono, what the recogniser takes) and <out>/subjects.tsv: subject, what renders
// it, median milliseconds per prompt, seconds of speech, real-time factor (synthesis
// time / speech time).
//
//   intelligibility_render PROMPTS.tsv OUTPUT_DIR [VOICES_DIR [SUBJECT_PREFIX]]
// With a prefix only the subjects whose names start with it are rendered.
#include "EnginePlatform.h"
#include "EngineVoice.h"
#include "ReferenceSynth.h"

#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRecogniserRate = 16000;

struct Audio
{
    std::vector<int16_t> samples;
    int rate = 0;
};

// Renders one text; false when the synthesiser failed.
using Render = std::function<bool(const std::string& text, Audio& out)>;

struct Subject
{
    std::string name;
    std::string synthesiser;
    Render render;
};

// --- the engine, as the program opens it -----------------------------------------------

class Engine
{
public:
    explicit Engine(const std::string& voices)
        : m_platform(voices)
    {
    }

    Render voice(const std::string& name)
    {
        auto opened = std::make_unique<EngineVoice>(m_platform, name);
        if (!opened->ok())
            return {};
        EngineVoice* voice = opened.get();
        m_voices.push_back(std::move(opened));
        return [voice](const std::string& text, Audio& out) {
            const bool ok = voice->speak(text);
            out.samples = voice->samples();
            out.rate = voice->rate();
            return ok;
        };
    }

private:
    EnginePlatform m_platform;
    // Closed before the engine is uninitialised; the renderers borrow them.
    std::vector<std::unique_ptr<EngineVoice>> m_voices;
};

// --- eSpeak NG and flite in this process -----------------------------------------------

Render inProcess(const ReferenceSynth::Voice& voice)
{
    auto synth = std::make_shared<ReferenceSynth>(voice);
    return [synth](const std::string& text, Audio& out) {
        out.samples = synth->render(text);
        out.rate = synth->rate();
        return !out.samples.empty();
    };
}

Render espeakVoice(const std::string& voice, int rate = 0)
{
    return inProcess({false, voice, 0, 0, rate});
}

Render fliteVoice(const std::string& voice)
{
    return inProcess({true, voice});
}

// --- output ---------------------------------------------------------------------------

std::vector<int16_t> toRecogniserRate(const Audio& audio)
{
    if (audio.rate == kRecogniserRate)
        return audio.samples;
    const size_t room = size_t(double(audio.samples.size()) * kRecogniserRate / audio.rate) + 64;
    std::vector<int16_t> out(room);
    size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_oneshot(audio.rate, kRecogniserRate, 1, audio.samples.data(), audio.samples.size(), nullptr, out.data(), room,
                 &produced, &io, &quality, nullptr);
    out.resize(produced);
    return out;
}

void put32(std::ofstream& file, uint32_t value)
{
    const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    file.write(bytes, 4);
}

void put16(std::ofstream& file, uint16_t value)
{
    const char bytes[2] = {char(value), char(value >> 8)};
    file.write(bytes, 2);
}

// A canonical 44-byte header, which the recogniser is told to skip.
void writeWav(const fs::path& path, const std::vector<int16_t>& samples)
{
    std::ofstream file(path, std::ios::binary);
    const uint32_t bytes = uint32_t(samples.size() * 2);
    file.write("RIFF", 4);
    put32(file, 36 + bytes);
    file.write("WAVEfmt ", 8);
    put32(file, 16);
    put16(file, 1);
    put16(file, 1);
    put32(file, kRecogniserRate);
    put32(file, kRecogniserRate * 2);
    put16(file, 2);
    put16(file, 16);
    file.write("data", 4);
    put32(file, bytes);
    file.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(bytes));
}

// A voice tree with the English voices' data from before they moved to flite.
void writeFormerVoices(const fs::path& root)
{
    fs::create_directories(root / "enu");
    fs::create_directories(root / "eng");
    std::ofstream(root / "enu" / "enu.hdr") << "language=enu\nvoice=ava\n";
    std::ofstream(root / "enu" / "ava.dat") << "espeak-voice=en-us\nvariant=f3\npitch=55\nrange=50\nrate=170\n";
    std::ofstream(root / "eng" / "eng.hdr") << "language=eng\nvoice=serena\n";
    std::ofstream(root / "eng" / "serena.dat") << "espeak-voice=en\nvariant=f2\npitch=52\nrange=50\nrate=170\n";
}

std::vector<std::string> readPrompts(const std::string& path)
{
    std::vector<std::string> prompts;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const size_t tab = line.find('\t');
        if (!line.empty() && line[0] != '#' && tab != std::string::npos)
            prompts.push_back(line.substr(0, tab));
    }
    return prompts;
}

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Renders every prompt (after one unmeasured warm-up) and writes the row of the subject.
bool renderSubject(const Subject& subject, const std::vector<std::string>& prompts, const fs::path& out,
                   std::ofstream& table)
{
    const fs::path folder = out / subject.name;
    fs::create_directories(folder);
    Audio warmUp;
    if (!subject.render || !subject.render(prompts.front(), warmUp)) {
        std::fprintf(stderr, "%s: cannot render\n", subject.name.c_str());
        return false;
    }
    std::vector<double> times;
    double speechSeconds = 0;
    double synthesisMs = 0;
    for (size_t i = 0; i < prompts.size(); ++i) {
        Audio audio;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = subject.render(prompts[i], audio);
        const double ms = milliseconds(std::chrono::steady_clock::now() - start);
        if (!ok || audio.rate <= 0) {
            std::fprintf(stderr, "%s: prompt %zu failed\n", subject.name.c_str(), i + 1);
            return false;
        }
        times.push_back(ms);
        synthesisMs += ms;
        speechSeconds += double(audio.samples.size()) / audio.rate;
        char name[32];
        std::snprintf(name, sizeof name, "%02zu.wav", i + 1);
        writeWav(folder / name, toRecogniserRate(audio));
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    const double median = times[times.size() / 2];
    table << subject.name << '\t' << subject.synthesiser << '\t' << median << '\t' << speechSeconds << '\t'
          << synthesisMs / 1000.0 / speechSeconds << '\n';
    std::printf("%-22s %-44s %8.1f ms/prompt  RTF %.4f\n", subject.name.c_str(), subject.synthesiser.c_str(), median,
                synthesisMs / 1000.0 / speechSeconds);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROMPTS.tsv OUTPUT_DIR [VOICES_DIR [SUBJECT_PREFIX]]\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> prompts = readPrompts(argv[1]);
    if (prompts.empty()) {
        std::fprintf(stderr, "%s: no prompts\n", argv[1]);
        return 2;
    }
    const fs::path out = argv[2];
    fs::create_directories(out);
    Engine engine(argc > 3 ? argv[3] : VIZORO_VOICES_DIR);
    writeFormerVoices(out / "former-voices");
    Engine former((out / "former-voices").string());

    // The engine's English voices, now and before; eSpeak NG's American and British
    // voices; flite's voices.
    const std::vector<Subject> subjects = {
        {"engine-ava", "libve ava (voices/enu/ava.dat)", engine.voice("ava")},
        {"engine-serena", "libve serena (voices/eng/serena.dat)", engine.voice("serena")},
        {"engine-ava-before", "libve ava, eSpeak NG en-us+f3 (former data)", former.voice("ava")},
        {"engine-serena-before", "libve serena, eSpeak NG en+f2 (former data)", former.voice("serena")},
        {"espeak-en-us", "eSpeak NG en-us defaults", espeakVoice("en-us")},
        {"espeak-en", "eSpeak NG en (British) defaults", espeakVoice("en")},
        {"espeak-en-rp-f2", "eSpeak NG en-gb-x-rp+f2", espeakVoice("en-gb-x-rp+f2")},
        {"espeak-en-rp", "eSpeak NG en-gb-x-rp", espeakVoice("en-gb-x-rp")},
        {"espeak-en-f5-slow", "eSpeak NG en+f5 rate 150", espeakVoice("en+f5", 150)},
        {"flite-slt", "flite slt (US female)", fliteVoice("slt")},
        {"flite-rms", "flite rms (US male)", fliteVoice("rms")},
        {"flite-awb", "flite awb (Scottish male)", fliteVoice("awb")},
        {"flite-kal16", "flite kal16 (US male, diphone)", fliteVoice("kal16")},
    };
    const std::string only = argc > 4 ? argv[4] : "";
    std::ofstream table(out / "subjects.tsv");
    bool ok = true;
    for (const Subject& subject : subjects) {
        if (subject.name.compare(0, only.size(), only) == 0)
            ok = renderSubject(subject, prompts, out, table) && ok;
    }
    return ok ? 0 : 1;
}
