// A typical three-second navigation prompt through the speech engine (helper process,
// pipe transfer, resampling and volume included) against eSpeak NG called in this
// process for the same text and voice. Prints the ratio of the two and the engine's
// real-time factor.
#include "ve.h"
#include "vplatform.h"

#include <benchmark/benchmark.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kPrompt[] = "In four hundred meters, turn left onto Baker Street.";
// An eSpeak NG voice of the engine's test voice tree (tests/engine/voices/enu/espeak-us.dat,
// the settings ava had while eSpeak NG rendered it), so that both sides run eSpeak NG.
const char kVoice[] = "espeak-us";
const char kSynthVoice[] = "en-us+f3";
constexpr int kPitch = 55;
constexpr int kRange = 50;
constexpr int kRate = 170;

struct Sink
{
    std::vector<char> lent = std::vector<char>(1320000);
    size_t samples = 0;
};

uint32_t collect(VE_HINSTANCE, void* userData, VE_CALLBACKMSG* message)
{
    auto* sink = static_cast<Sink*>(userData);
    auto* out = static_cast<VE_OUTDATA*>(message->param);
    if (message->code == VE_MSG_OUTBUF_REQ) {
        out->size = sink->lent.size();
        out->buffer = sink->lent.data();
    } else if (message->code == VE_MSG_OUTBUF_DONE) {
        sink->samples += out->size / 2;
    }
    return 0;
}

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
    {
        m_directory = voicesDirectory();
        m_paths[0] = m_directory.c_str();
        m_interfaces.version = 0x0520;
        m_install.version = VPLATFORM_INSTALL_VERSION;
        m_install.dataDirectoryCount = 1;
        m_install.dataDirectories = m_paths;
        vplatform_GetInterfaces(&m_interfaces, &m_install);
        VE_PARAM params[2]{};
        params[0].id = VE_PARAM_VOICE;
        std::strcpy(params[0].value.text, kVoice);
        params[1].id = VE_PARAM_VOLUME;
        params[1].value.number = 80;
        const VE_OUTDEVINFO device{&m_sink, &collect};
        m_ok = ve_ttsInitialize(&m_interfaces, &m_speech) == VE_OK
            && ve_ttsOpen(m_speech, m_interfaces.heapHandle, nullptr, &m_instance) == VE_OK
            && ve_ttsSetParamList(m_instance, params, 2) == VE_OK && ve_ttsSetOutDevice(m_instance, &device) == VE_OK;
    }
    ~EngineSession()
    {
        ve_ttsClose(m_instance);
        ve_ttsUnInitialize(m_speech);
        vplatform_ReleaseInterfaces(&m_interfaces);
    }

    bool ok() const { return m_ok; }
    bool speak()
    {
        m_sink.samples = 0;
        const VE_INTEXT text{VE_TEXT_PLAIN, sizeof kPrompt - 1, kPrompt};
        return ve_ttsProcessText2Speech(m_instance, &text) == VE_OK;
    }
    double audioSeconds() const { return double(m_sink.samples) / 22000.0; }

private:
    std::string m_directory;
    const char* m_paths[1]{};
    VplatformInterfaces m_interfaces{};
    VplatformInstall m_install{};
    VE_HSPEECH m_speech{};
    VE_HINSTANCE m_instance{};
    Sink m_sink;
    bool m_ok = false;
};

size_t g_inProcessSamples = 0;

int countSamples(short* samples, int count, espeak_EVENT*)
{
    if (samples && count > 0)
        g_inProcessSamples += size_t(count);
    return 0;
}

// eSpeak NG in this process with that voice's settings. Initialised once per process: a second
// initialisation makes espeak_Terminate hang, so it is never terminated either.
int inProcessRate()
{
    static const int rate = [] {
        const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
        espeak_SetSynthCallback(&countSamples);
        if (r <= 0 || espeak_SetVoiceByName(kSynthVoice) != EE_OK)
            return 0;
        espeak_SetParameter(espeakRATE, kRate, 0);
        espeak_SetParameter(espeakPITCH, kPitch, 0);
        espeak_SetParameter(espeakRANGE, kRange, 0);
        return r;
    }();
    return rate;
}

void speakInProcess()
{
    g_inProcessSamples = 0;
    espeak_Synth(kPrompt, sizeof kPrompt, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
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
    const int rate = inProcessRate();
    if (rate <= 0) {
        state.SkipWithError("eSpeak NG did not start");
        return;
    }
    for (auto _ : state)
        speakInProcess();
    state.counters["audio_s"] = double(g_inProcessSamples) / rate;
}

// Medians of five runs each, so that a burst of load on a shared machine skews neither.
BENCHMARK(BM_EnginePrompt)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EspeakInProcess)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// CPU time used so far by this process's synthesis helpers and their children, in
// milliseconds.
double helperCpuMs()
{
    double total = 0;
    const std::string self = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    while (proc) {
        dirent* entry = ::readdir(proc);
        if (!entry)
            break;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.find("(ve-synth)") == std::string::npos)
            continue;
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field[15];
        for (std::string& f : field)
            fields >> f;
        if (field[1] != self)
            continue;
        // Its own time and that of the children it reaped (one per text).
        const double ticks = std::stod(field[11]) + std::stod(field[12]) + std::stod(field[13]) + std::stod(field[14]);
        total += ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
    }
    if (proc)
        ::closedir(proc);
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
    if (!engine.ok() || inProcessRate() <= 0)
        return result;
    engine.speak(); // the helper is warm, as after the program's first prompt
    std::vector<double> a;
    std::vector<double> b;
    double engineCpu = 0;
    double ownCpu = 0;
    const double helperBefore = helperCpuMs();
    for (int i = 0; i < rounds; ++i) {
        const double c0 = threadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        engine.speak();
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = threadCpuMs();
        speakInProcess();
        const auto t2 = std::chrono::steady_clock::now();
        const double c2 = threadCpuMs();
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
