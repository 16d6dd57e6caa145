// What the Qt call audit adds to a connect and to a timer start/stop: each pair of
// benchmarks runs the same call once through Qt's own function (the pointer the audit looked
// up) and once through the audited entry point every caller gets. The ratios are printed at
// the end of the run.

#include "QObjectAudit.h"
#include "TimerAudit.h"

#include <QCoreApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kConnectionsPerBatch = 1024;

void BM_Connect(benchmark::State& state, bool audited)
{
    QObject sender;
    QObject receiver;
    int connections = 0;
    for (auto _ : state) {
        QMetaObject::Connection connection = audited
            ? QObject::connect(&sender, SIGNAL(objectNameChanged(QString)), &receiver, SLOT(deleteLater()))
            : QObjectAudit::qtConnect(&sender, SIGNAL(objectNameChanged(QString)), &receiver, SLOT(deleteLater()),
                                      Qt::AutoConnection);
        benchmark::DoNotOptimize(connection);
        if (++connections == kConnectionsPerBatch) {
            state.PauseTiming();
            sender.disconnect();
            connections = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK_CAPTURE(BM_Connect, Qt, false);
BENCHMARK_CAPTURE(BM_Connect, Audited, true);

void BM_TimerStartStop(benchmark::State& state, bool audited)
{
    QTimer timer;
    for (auto _ : state) {
        if (audited) {
            timer.start(1000);
            timer.stop();
        } else {
            TimerAudit::qtStart(&timer, 1000);
            TimerAudit::qtStop(&timer);
        }
    }
}
BENCHMARK_CAPTURE(BM_TimerStartStop, Qt, false);
BENCHMARK_CAPTURE(BM_TimerStartStop, Audited, true);

// The console output, then "audited / Qt" for each pair.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Plain text: the ratios follow the table and logs read it without colour codes.
    RatioReporter()
        : ConsoleReporter(OO_None)
    {
    }

    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        // CPU time: steadier than wall time on a shared machine. With --benchmark_repetitions the
        // median stands for the benchmark; otherwise its one run.
        for (const Run& run : reports) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                mMedians[name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration)
                mNanoseconds[name] = run.GetAdjustedCPUTime();
        }
    }

    void printRatios()
    {
        for (const auto& median : mMedians)
            mNanoseconds[median.first] = median.second;
        for (const char* name : {"BM_Connect", "BM_TimerStartStop"}) {
            const auto qt = mNanoseconds.find(std::string(name) + "/Qt");
            const auto audited = mNanoseconds.find(std::string(name) + "/Audited");
            if (qt == mNanoseconds.end() || audited == mNanoseconds.end() || qt->second <= 0)
                continue;
            std::printf("%s audited/Qt: %.3f (%.1f ns vs %.1f ns CPU)\n", name, audited->second / qt->second,
                        audited->second, qt->second);
        }
    }

private:
    std::map<std::string, double> mNanoseconds;
    std::map<std::string, double> mMedians;
};

} // namespace

int main(int argc, char** argv)
{
    // Timers need the main thread's event dispatcher.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
