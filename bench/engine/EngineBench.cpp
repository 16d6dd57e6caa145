// A typical three-second navigation prompt through the speech engine (helper process,
// pipe transfer, resampling and volume included) against eSpeak NG called in this
// process for the same text and voice. Prints the ratio of the two and the engine's
// real-time factor.
#include "ve.h"
#include "vplatform.h"

#include <benchmark/benchmark.h>
#include <espeak-ng/speak_lib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const char kPrompt[] = "In four hundred meters, turn left onto Baker Street.";
// ava's voice data (voices/enu/ava.dat).
const char kSynthVoice[] = "en-us+f3";
constexpr int kPitch = 55;
constexpr int kRange = 50;
constexpr int kRate = 170;

struct Sink {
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
        return std::string(source) + "/voices";
    return VIZORO_VOICES_DIR;
}

void BM_EnginePrompt(benchmark::State& state)
{
    const std::string directory = voicesDirectory();
    const char* paths[] = {directory.c_str()};
    VplatformInterfaces interfaces{};
    interfaces.version = 0x0520;
    VplatformInstall install{};
    install.version = VPLATFORM_INSTALL_VERSION;
    install.dataDirectoryCount = 1;
    install.dataDirectories = paths;
    vplatform_GetInterfaces(&interfaces, &install);
    VE_HSPEECH speech{};
    VE_HINSTANCE instance{};
    Sink sink;
    VE_PARAM params[2]{};
    params[0].id = VE_PARAM_VOICE;
    std::strcpy(params[0].value.text, "ava");
    params[1].id = VE_PARAM_VOLUME;
    params[1].value.number = 80;
    const VE_OUTDEVINFO device{&sink, &collect};
    if (ve_ttsInitialize(&interfaces, &speech) || ve_ttsOpen(speech, interfaces.heapHandle, nullptr, &instance)
        || ve_ttsSetParamList(instance, params, 2) || ve_ttsSetOutDevice(instance, &device)) {
        state.SkipWithError("engine did not open");
        return;
    }
    const VE_INTEXT text{VE_TEXT_PLAIN, sizeof kPrompt - 1, kPrompt};
    for (auto _ : state) {
        sink.samples = 0;
        if (ve_ttsProcessText2Speech(instance, &text) != VE_OK) {
            state.SkipWithError("synthesis failed");
            break;
        }
    }
    state.counters["audio_s"] = double(sink.samples) / 22000.0;
    ve_ttsClose(instance);
    ve_ttsUnInitialize(speech);
    vplatform_ReleaseInterfaces(&interfaces);
}

size_t g_inProcessSamples = 0;

int countSamples(short* samples, int count, espeak_EVENT*)
{
    if (samples && count > 0)
        g_inProcessSamples += size_t(count);
    return 0;
}

void BM_EspeakInProcess(benchmark::State& state)
{
    // Once per process: a second initialisation makes espeak_Terminate hang.
    static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
    espeak_SetSynthCallback(&countSamples);
    if (rate <= 0 || espeak_SetVoiceByName(kSynthVoice) != EE_OK) {
        state.SkipWithError("eSpeak NG did not start");
        return;
    }
    espeak_SetParameter(espeakRATE, kRate, 0);
    espeak_SetParameter(espeakPITCH, kPitch, 0);
    espeak_SetParameter(espeakRANGE, kRange, 0);
    for (auto _ : state) {
        g_inProcessSamples = 0;
        espeak_Synth(kPrompt, sizeof kPrompt, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    }
    state.counters["audio_s"] = double(g_inProcessSamples) / rate;
}

BENCHMARK(BM_EnginePrompt)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EspeakInProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each run's time per iteration and audio length, to print the comparison.
class ComparingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const double seconds = run.GetAdjustedRealTime() / 1000.0; // reported in ms
            const auto audio = run.counters.find("audio_s");
            results[run.benchmark_name()] = {seconds, audio == run.counters.end() ? 0.0 : double(audio->second)};
        }
    }

    std::map<std::string, std::pair<double, double>> results;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto engine = reporter.results.find("BM_EnginePrompt/min_time:2.000");
    const auto own = reporter.results.find("BM_EspeakInProcess/min_time:2.000");
    if (engine != reporter.results.end() && own != reporter.results.end() && own->second.first > 0) {
        std::printf("\nprompt: %.2f s of speech\n", engine->second.second);
        std::printf("engine / in-process eSpeak NG: %.3f (target <= 1.25)\n", engine->second.first / own->second.first);
        std::printf("engine real-time factor: %.4f (in-process %.4f)\n", engine->second.first / engine->second.second,
                    own->second.first / own->second.second);
    }
    benchmark::Shutdown();
    return 0;
}
