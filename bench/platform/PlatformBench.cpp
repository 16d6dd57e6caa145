// Cost of an engine start (directory scan or cache files) and of broker lookups.
#include "VplatformInternal.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Start
{
    VplatformInterfaces interfaces{};
    VplatformInstall install{};
    const char* directories[1] = {VIZORO_VOICES_DIR};
    Start(bool scan, const char* binary = nullptr, const char* list = nullptr)
    {
        interfaces.version = 0x0520;
        install.version = VPLATFORM_INSTALL_VERSION;
        if (scan) {
            install.dataDirectoryCount = 1;
            install.dataDirectories = directories;
        }
        install.binaryBrokerFile = binary;
        install.listFile = list;
    }
    ~Start() { vplatform_ReleaseInterfaces(&interfaces); }
    // A header file cut at a NUL byte is a start that succeeded.
    bool run()
    {
        const uint32_t rc = vplatform_GetInterfaces(&interfaces, &install);
        return rc == VPLATFORM_OK || rc == VPLATFORM_HEADER_CUT;
    }
};

// The voice engine's own start: one data directory, no cache files.
void BM_StartScanningVoices(benchmark::State& state)
{
    for (auto _ : state) {
        Start start(true);
        if (!start.run())
            state.SkipWithError("start failed");
    }
}
BENCHMARK(BM_StartScanningVoices)->Unit(benchmark::kMicrosecond);

void BM_StartFromCacheFiles(benchmark::State& state)
{
    const std::string binary = "/tmp/vplatform-bench-broker.bin";
    const std::string list = "/tmp/vplatform-bench-broker.lst";
    {
        Start writer(true, binary.c_str(), list.c_str());
        writer.run();
    }
    for (auto _ : state) {
        Start start(false, binary.c_str(), list.c_str());
        if (!start.run())
            state.SkipWithError("start failed");
    }
    std::remove(binary.c_str());
    std::remove(list.c_str());
}
BENCHMARK(BM_StartFromCacheFiles)->Unit(benchmark::kMicrosecond);

std::string listText(int entries)
{
    std::string text;
    for (int i = 0; i < entries; ++i)
        text += "voice/" + std::to_string(i) + "/main\t/opt/zezorar/tm/nuance/enu/voice_" + std::to_string(i)
            + "_main.dat\r\n";
    return text;
}

void BM_ParseListText(benchmark::State& state)
{
    const std::string text = listText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        VplatformFileEntry* list = nullptr;
        if (vplatform::parseListText(nullptr, text.c_str(), text.size(), &list) != VPLATFORM_OK)
            state.SkipWithError("parse failed");
        vplatform_FreeFiles(nullptr, nullptr, list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseListText)->Arg(20)->Arg(1000);

// A lookup walks the list: the last of n entries is the worst case.
void BM_LookupLastEntry(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string text = listText(count);
    VplatformBroker broker{};
    vplatform::parseListText(nullptr, text.c_str(), text.size(), &broker.files);
    const std::string id = "voice/" + std::to_string(count - 1) + "/main";
    for (auto _ : state) {
        const char* path = nullptr;
        benchmark::DoNotOptimize(vplatform_data_GetFullPathName(id.c_str(), &path, &broker));
        benchmark::DoNotOptimize(path);
    }
    vplatform_FreeFiles(nullptr, nullptr, broker.files);
}
BENCHMARK(BM_LookupLastEntry)->Arg(20)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
