// A typical three-second navigation prompt through the speech engine (helper process,
// pipe transfer, resampling and volume included) against eSpeak NG called in this
// process for the same text and voice. Prints the ratio of the two and the engine's
// real-time factor.
#include "EnginePlatform.h"
#include "EngineVoice.h"
#include "ProcessStats.h"
#include "ReferenceSynth.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kPrompt[] = "In four hundred meters, turn left onto Baker Street.";
// An eSpeak NG voice of the engine's test voice tree (tests/engine/voices/enu/espeak-us.dat,
// the settings ava had while eSpeak NG rendered it), so that both sides run eSpeak NG.
const char kVoiceFolder[] = "enu";
const char kVoice[] = "espeak-us";
constexpr uint16_t kVolume = 80;

std::string voicesDirectory()
{
    if (const char* source = std::getenv("VIZORO_SOURCE_DIR"))
        return std::string(source) + "/tests/engine/voices";
    return VIZORO_VOICES_DIR;
}

// The engine opened with that voice through the real platform layer, as the program opens it.
class EngineSession
{
public:
    EngineSession()
        : m_platform(voicesDirectory())
        , m_voice(m_platform, kVoice, kVolume)
    {
    }

    bool ok() const { return m_voice.ok(); }
    bool speak() { return m_voice.speak(kPrompt); }
    double audioSeconds() const { return double(m_voice.samples().size()) / 22000.0; }

private:
    EnginePlatform m_platform;
    EngineVoice m_voice;
};

// eSpeak NG in this process with that voice's settings.
ReferenceSynth& inProcess()
{
    static ReferenceSynth synth(ReferenceSynth::readVoice(voicesDirectory(), kVoiceFolder, kVoice));
    return synth;
}

size_t speakInProcess()
{
    return inProcess().render(kPrompt).size();
}

void BM_EnginePrompt(benchmark::State& state)
{
    EngineSession engine;
    if (!engine.ok()) {
        state.SkipWithError("engine did not open");
        return;
    }
    for (auto _ : state) {
        if (!engine.speak()) {
            state.SkipWithError("synthesis failed");
            break;
        }
    }
    state.counters["audio_s"] = engine.audioSeconds();
}

void BM_EspeakInProcess(benchmark::State& state)
{
    if (!inProcess().ok()) {
        state.SkipWithError("eSpeak NG did not start");
        return;
    }
    size_t samples = 0;
    for (auto _ : state)
        samples = speakInProcess();
    state.counters["audio_s"] = double(samples) / inProcess().rate();
}

// Medians of five runs each, so that a burst of load on a shared machine skews neither.
BENCHMARK(BM_EnginePrompt)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EspeakInProcess)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

// CPU time used so far by this process's synthesis helpers and their children, in
// milliseconds.
double helperCpuMs()
{
    double total = 0;
    for (const pid_t helper : ProcessStats::childrenNamed(::getpid(), "ve-synth"))
        total += ProcessStats::cpuMs(helper, true); // and the children it reaped, one per text
    return total;
}

struct Paired
{
    double engineMs = 0;
    double inProcessMs = 0;
    double engineCpuMs = 0; // this process and the helper, per prompt
    double helperCpuMs = 0;
    double inProcessCpuMs = 0;
    double audioSeconds = 0;
};

// The two alternated call by call, so that load on a shared machine falls on both alike:
// the median wall time of each over many rounds, and the mean CPU time, which load does
// not change.
Paired measurePaired(int rounds)
{
    Paired result;
    EngineSession engine;
    if (!engine.ok() || !inProcess().ok())
        return result;
    engine.speak(); // the helper is warm, as after the program's first prompt
    std::vector<double> a;
    std::vector<double> b;
    double engineCpu = 0;
    double ownCpu = 0;
    const double helperBefore = helperCpuMs();
    for (int i = 0; i < rounds; ++i) {
        const double c0 = ProcessStats::threadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        engine.speak();
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = ProcessStats::threadCpuMs();
        speakInProcess();
        const auto t2 = std::chrono::steady_clock::now();
        const double c2 = ProcessStats::threadCpuMs();
        a.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        b.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        engineCpu += c1 - c0;
        ownCpu += c2 - c1;
    }
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    result.engineMs = median(a);
    result.inProcessMs = median(b);
    result.helperCpuMs = (helperCpuMs() - helperBefore) / rounds;
    result.engineCpuMs = engineCpu / rounds + result.helperCpuMs;
    result.inProcessCpuMs = ownCpu / rounds;
    result.audioSeconds = engine.audioSeconds();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    constexpr int kRounds = 300;
    const Paired p = measurePaired(kRounds);
    if (p.inProcessMs > 0 && p.audioSeconds > 0) {
        std::printf("\nprompt: %.2f s of speech; %d paired rounds\n", p.audioSeconds, kRounds);
        std::printf("wall, median: engine %.2f ms, in-process %.2f ms\n", p.engineMs, p.inProcessMs);
        std::printf("engine / in-process eSpeak NG: %.3f (target <= 1.25)\n", p.engineMs / p.inProcessMs);
        std::printf("engine real-time factor: %.4f (in-process %.4f)\n", p.engineMs / 1000.0 / p.audioSeconds,
                    p.inProcessMs / 1000.0 / p.audioSeconds);
        std::printf("CPU per prompt: engine %.2f ms (helper %.2f ms), in-process %.2f ms, ratio %.3f\n", p.engineCpuMs,
                    p.helperCpuMs, p.inProcessCpuMs, p.engineCpuMs / p.inProcessCpuMs);
    }
    benchmark::Shutdown();
    return 0;
}
