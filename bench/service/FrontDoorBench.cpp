// The front door of the real process under load, measured (prints figures; judges nothing):
// - N honest callers at once, each on a connection of its own from 127.0.0.1: how many are
//   answered 200, and the time from the first request sent to the last answer (the drain);
// - 1,000 sayText queued behind a call that a stalled device holds: the resident memory each
//   queued call takes, GET /health's latency meanwhile, the threads, and SIGTERM's answers;
// - 128 whole requests from 8 other loopback addresses ahead of a caller on 127.0.0.1;
// - framings that two parsers could read differently: the answer and how long it took.
//
//   front_door_bench [--callers N]...   (default: 20 40 100 1000)
#include "RawClient.h"
#include "ServiceProcess.h"
#include "TestApplication.h"
#include "TestPcmConfig.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long residentKb(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

struct Exchange
{
    int status = 0;
    double ms = 0;
};

Exchange timedCall(int port, const std::string& request, const std::string& from = std::string())
{
    const auto start = Clock::now();
    RawClient client(port, from);
    client.send(request);
    Exchange result;
    result.status = statusOf(client.readAnswer(600000));
    result.ms = msSince(start);
    return result;
}

void honestCallers(int port, int callers)
{
    std::promise<void> go;
    const std::shared_future<void> start = go.get_future().share();
    std::vector<std::future<int>> answers;
    for (int i = 0; i < callers; ++i) {
        answers.push_back(std::async(std::launch::async, [port, i, start] {
            start.wait();
            return timedCall(port, sayTextRequest("caller " + std::to_string(i))).status;
        }));
    }
    const auto began = Clock::now();
    go.set_value();
    std::map<int, int> statuses;
    for (auto& answer : answers)
        ++statuses[answer.get()];
    const double drainMs = msSince(began);
    std::string others;
    for (const auto& entry : statuses) {
        if (entry.first != 200)
            others += " " + std::to_string(entry.second) + "x" + std::to_string(entry.first);
    }
    std::printf("%5d callers at once from 127.0.0.1: %d answered 200, others:%s; drained in %.2f s\n", callers,
                statuses[200], others.empty() ? " none" : others.c_str(), drainMs / 1000);
}

void neighboursAhead(int port)
{
    std::vector<std::unique_ptr<RawClient>> queued;
    for (int i = 0; i < 128; ++i) {
        queued.push_back(std::make_unique<RawClient>(port, "127.0.0." + std::to_string(2 + i % 8)));
        queued.back()->send(sayTextRequest("neighbour"));
    }
    const Exchange health = timedCall(port, kHealthRequest);
    const Exchange caller = timedCall(port, sayTextRequest("caller"));
    int ok = 0;
    for (auto& client : queued)
        ok += statusOf(client->readAnswer(600000)) == 200 ? 1 : 0;
    std::printf("128 requests from 8 loopback addresses: %d answered 200; then 127.0.0.1: /health %d in %.1f ms, "
                "sayText %d in %.0f ms (behind them)\n",
                ok, health.status, health.ms, caller.status, caller.ms);
}

void framings(int port)
{
    const std::string post = "POST /VizoroRaroze/sayText HTTP/1.1\r\nHost: t\r\n";
    const struct
    {
        const char* name;
        std::string request;
    } cases[] = {
        {"Content-Length: +60000, no body", post + "Content-Length: +60000\r\n\r\n"},
        {"Transfer-Encoding: xchunked", post + "Transfer-Encoding: xchunked\r\n\r\n"},
        {"two different Content-Length", post + "Content-Length: 13\r\nContent-Length: 14\r\n\r\n{\"text\":\"ab\"}"},
        {"bare LF line ends", "POST /VizoroRaroze/sayText HTTP/1.1\nHost: t\nContent-Length: 13\n\n{\"text\":\"ab\"}"},
    };
    for (const auto& c : cases) {
        const Exchange answer = timedCall(port, c.request);
        std::printf("%-34s answered %d in %.1f ms\n", c.name, answer.status, answer.ms);
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void queuedOnStalledDevice(int queuedCalls)
{
    QTemporaryDir dir;
    const QString control = dir.filePath(QStringLiteral("mode"));
    const QString alsa = TestPcmConfig::write(dir.filePath(QStringLiteral("alsa.conf")),
                                              QStringLiteral("app_out_announcement"), control);
    TestPcmConfig::setMode(control, "pace");
    ServiceProcess service(QStringLiteral("alsa_config=%1\n[nuance]\nvoice_engine_install_path=%2\n"
                                          "playback_margin_ms=600000\n")
                               .arg(alsa, sourceVoices()),
                           QStringLiteral("GUI_audioReady=true\n"), ServiceProcess::Speech::AsConfigured);
    if (!service.start())
        return;
    const int port = service.port();
    service.whileReadingLog([port] { return timedCall(port, sayTextRequest("Left")); });
    const int idleThreads = service.threadCount();
    TestPcmConfig::setMode(control, "stall");
    RawClient held(port);
    held.send(sayTextRequest("Held by the device"));
    service.waitForLog(
        [](const QStringList& lines) { return lines.filter(QStringLiteral("playing back")).size() > 1; });
    service.waitForLog([](const QStringList&) { return false; }, 0, 500);
    const long before = residentKb(service.processId());
    std::vector<std::unique_ptr<RawClient>> queued;
    service.whileReadingLog([&] {
        for (int i = 0; i < queuedCalls; ++i) {
            queued.push_back(std::make_unique<RawClient>(port));
            queued.back()->send(sayTextRequest("In 300 metres, turn right onto the motorway"));
        }
    });
    service.waitForLog([](const QStringList&) { return false; }, 0, 1000);
    const long after = residentKb(service.processId());
    const std::vector<double> health = service.whileReadingLog([port] {
        std::vector<double> times;
        for (int i = 0; i < 50; ++i)
            times.push_back(timedCall(port, kHealthRequest).ms);
        return times;
    });
    std::printf("%d sayText queued on a stalled device: resident set %ld -> %ld kB, %.2f kB per queued call; "
                "threads %d idle, %d queued; /health median %.2f ms, max %.2f ms (50 calls)\n",
                queuedCalls, before, after, double(after - before) / queuedCalls, idleThreads, service.threadCount(),
                median(health), *std::max_element(health.begin(), health.end()));
    service.terminate();
    const int refused = service.whileReadingLog([&] {
        int count = 0;
        for (auto& client : queued)
            count += statusOf(client->readAnswer(10000)) == 503 ? 1 : 0;
        return count;
    });
    std::printf("SIGTERM: %d of %d queued calls answered 503\n", refused, queuedCalls);
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("VIZORO_SOURCE_DIR").isEmpty())
        qputenv("VIZORO_SOURCE_DIR", VIZORO_SOURCE_PATH);
    testApplication();
    std::vector<int> callers;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--callers")
            callers.push_back(std::atoi(argv[i + 1]));
    }
    if (callers.empty())
        callers = {20, 40, 100, 1000};

    ServiceProcess service(QString(), QStringLiteral("GUI_audioReady=true\n"));
    if (!service.start()) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    const int port = service.port();
    for (const int n : callers)
        service.whileReadingLog([port, n] { honestCallers(port, n); });
    service.whileReadingLog([port] { neighboursAhead(port); });
    service.whileReadingLog([port] { framings(port); });
    service.terminate();
    queuedOnStalledDevice(1000);
    return 0;
}
