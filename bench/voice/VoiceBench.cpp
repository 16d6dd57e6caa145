// Voice engine hot paths. Run: build/bin/voice_bench
#include "Logger.h"
#include "PcmRingBuffer.h"
#include "RuntimeEnv.h"
#include "VoiceEngine.h"
#include "WriteToPcmBuffer.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

VoiceEngine* engine()
{
    static int argc = 1;
    static char name[] = "voice_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    static VoiceEngine* instance = [] {
        Logger::setSink([](const QString&) {});
        RuntimeEnv::instance()->setOverride(QStringLiteral("nuance/voice_engine_install_path"),
                                            QStringLiteral(VIZORO_SOURCE_DIR "/voices"));
        return VoiceEngine::instance();
    }();
    return instance;
}

// One utterance's worth of samples through the ring: append, then take.
void BM_RingAppendTake(benchmark::State& state)
{
    const auto samples = static_cast<unsigned long>(state.range(0));
    PcmRingBuffer ring(1320000);
    std::vector<qint16> in(samples, 3), out(samples);
    for (auto _ : state) {
        ring.append(in.data(), samples);
        ring.take(out.data(), samples);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(samples) * 2);
}
BENCHMARK(BM_RingAppendTake)->Arg(2048)->Arg(22000)->Arg(660000);

// The output callback handed a filled buffer (message 16): the copy into the ring, the log
// line (into a discarding sink) and the engine lookup. The ring is emptied outside timing.
void BM_CaptureFilledBuffer(benchmark::State& state)
{
    VoiceEngine* voice = engine();
    const auto bytes = static_cast<quint64>(state.range(0));
    VE_OUTDATA out{};
    VE_CALLBACKMSG message{VE_MSG_OUTBUF_DONE, 0, &out};
    std::vector<qint16> sink(bytes / 2);
    for (auto _ : state) {
        out.size = bytes;
        out.buffer = voice->outputBuffer();
        writeToPCMBuffer({}, nullptr, &message);
        state.PauseTiming();
        voice->sampleRing().take(sink.data(), voice->sampleRing().count());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_CaptureFilledBuffer)->Arg(4096)->Arg(44000)->Arg(1320000);

// A short announcement synthesised by the open session (no playback: audio is not ready).
void BM_SayTextWithoutPlayback(benchmark::State& state)
{
    VoiceEngine* voice = engine();
    for (auto _ : state)
        voice->sayText(QStringLiteral("Turn left"));
}
BENCHMARK(BM_SayTextWithoutPlayback)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
