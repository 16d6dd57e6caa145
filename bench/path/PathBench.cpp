// The whole path of a prompt, as a car's other processes use it: the real service on a null
// ALSA device, called over keep-alive HTTP and through vizoro-say, beside the same
// synthesiser (eSpeak NG, flite) called in this process for the same text. Reports
// medians per text, CPU per request of the service and its synthesis helper (from
// /proc), the resident set after N requests, what
// vizoro-say costs beyond /bin/true and one request, and what the engine's resampling does
// to tones and speech. Runs speech-dispatcher's spd-say beside it when it is installed.
//
//   path_bench [--rounds N] [--requests N] [--service PROGRAM] [--voice NAME]
//              [--resident-set-only | --resampling-only | --per-text-only]
//
// A benchmark: it prints figures and judges nothing.
#include "ProcessStats.h"
#include "ReferenceSynth.h"
#include "ResamplerQuality.h"
#include "ServiceRun.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Text
{
    const char* name;
    const char* text;
};

const Text kTexts[] = {
    {"short", "Turn left."},
    {"nav", "In four hundred meters, turn left onto Baker Street, then keep right."},
    {"long",
     "After four hundred and fifty meters, keep left and follow the signs to the airport. "
     "Then take the second exit at the roundabout and continue on the motorway for twelve "
     "kilometers, until the exit to the city centre."},
};

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Runs a program to its end with its output thrown away; its wall time in ms (-1 on failure).
double runTimed(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ms = msSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

std::string jsonText(const char* text)
{
    std::string body = "{\"text\":\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\')
            body += '\\';
        body += *c;
    }
    return body + "\"}";
}

// One request on a new connection, as a client that starts for it would make it.
double newConnectionRoundTrip(int port, const std::string& body)
{
    const auto start = Clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const std::string request = "POST /VizoroRaroze/sayText HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: application/json\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    ok = ok && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    char buffer[1024];
    std::string answer;
    for (ssize_t n; ok && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, size_t(n));
    ::close(fd);
    const double ms = msSince(start);
    return ok && answer.compare(0, 12, "HTTP/1.1 200") == 0 ? ms : -1;
}

class Path
{
public:
    Path(ServiceRun& service, const std::string& say)
        : m_service(service)
        , m_say(say)
        , m_http("127.0.0.1", service.port())
    {
        m_http.set_keep_alive(true);
        m_http.set_tcp_nodelay(true);
        m_http.set_read_timeout(120, 0);
    }

    bool say(const char* text) { return post("/VizoroRaroze/sayText", jsonText(text)); }
    bool status()
    {
        auto result = m_http.Get("/VizoroRaroze/ServiceStatus");
        return result && result->status == 200;
    }
    double sayThroughTool(const char* text)
    {
        return runTimed({m_say, "--port", std::to_string(m_service.port()), text});
    }
    // CPU of the service and its helper (with the text processes it reaped) so far, in ms.
    double cpuMs() const
    {
        const pid_t helper = m_service.helperPid();
        return ProcessStats::cpuMs(m_service.pid()) + (helper ? ProcessStats::cpuMs(helper, true) : 0);
    }
    // The service's share of cpuMs(); the rest is the helper's.
    double serviceCpuMs() const { return ProcessStats::cpuMs(m_service.pid()); }
    long rssKb() const
    {
        const pid_t helper = m_service.helperPid();
        return ProcessStats::rssKb(m_service.pid()) + (helper ? ProcessStats::rssKb(helper) : 0);
    }
    // The service's share of rssKb(); the rest is the helper's.
    long serviceRssKb() const { return ProcessStats::rssKb(m_service.pid()); }
    ProcessStats::Mappings serviceMappings() const { return ProcessStats::rssByMapping(m_service.pid()); }
    ProcessStats::Mappings helperMappings() const
    {
        const pid_t helper = m_service.helperPid();
        return helper ? ProcessStats::rssByMapping(helper) : ProcessStats::Mappings{};
    }
    pid_t helperPid() const { return m_service.helperPid(); }
    // The voice the service speaks with, as its health report names it.
    std::string voice()
    {
        auto result = m_http.Get("/health");
        if (!result || result->status != 200)
            return "?";
        const std::string key = "\"voice\":\"";
        const size_t at = result->body.find(key);
        if (at == std::string::npos)
            return "?";
        const size_t start = at + key.size();
        return result->body.substr(start, result->body.find('"', start) - start);
    }
    long pssKb() const
    {
        const pid_t helper = m_service.helperPid();
        return ProcessStats::pssKb(m_service.pid()) + (helper ? ProcessStats::pssKb(helper) : 0);
    }

private:
    bool post(const char* path, const std::string& body)
    {
        auto result = m_http.Post(path, body, "application/json");
        return result && result->status == 200;
    }

    ServiceRun& m_service;
    std::string m_say;
    httplib::Client m_http;
};

void startUp(Path& path, int port, const std::string& say, int rounds)
{
    std::vector<double> tool, truth, fresh, kept;
    const std::string blank = jsonText(" ");
    for (int i = 0; i < rounds; ++i) {
        tool.push_back(runTimed({say, "--port", std::to_string(port), " "}));
        truth.push_back(runTimed({"/bin/true"}));
        fresh.push_back(newConnectionRoundTrip(port, blank));
        const auto start = Clock::now();
        path.say(" ");
        kept.push_back(msSince(start));
    }
    const double overhead = median(tool) - median(truth) - median(fresh);
    std::printf("\n== vizoro-say \" \" beside /bin/true and one request (medians of %d, interleaved)\n", rounds);
    std::printf("vizoro-say \" \"            %7.3f ms\n", median(tool));
    std::printf("/bin/true                 %7.3f ms\n", median(truth));
    std::printf("request, new connection   %7.3f ms\n", median(fresh));
    std::printf("request, keep-alive       %7.3f ms\n", median(kept));
    std::printf("vizoro-say - (/bin/true + request on a new connection): %+.3f ms (target <= 2 ms)\n", overhead);
}

// Synthesises a text in this process with the synthesiser the service uses; seconds of speech.
using Yardstick = std::function<double(const char* text)>;

// Beside `yardstick` (when given) for the same text.
void perText(Path& path, const Yardstick& yardstick, const char* title, int rounds)
{
    std::printf("\n== Per text, %s: medians of %d (short x4, long /4), interleaved; CPU is the mean per request\n",
                title, rounds);
    std::printf("%-6s %8s %10s %10s %10s %11s %9s %11s %7s\n", "text", "audio s", "HTTP ms", "tool ms", "in-proc ms",
                "CPU svc ms", "of it host", "CPU in-proc", "ratio");
    for (const Text& t : kTexts) {
        // /proc counts CPU in clock ticks: cheap texts get more rounds.
        const int textRounds = t.text == kTexts[0].text ? rounds * 4
                                                        : (t.text == kTexts[1].text ? rounds : std::max(4, rounds / 4));
        std::vector<double> http, tool, own;
        double serviceCpu = 0, hostCpu = 0, ownCpu = 0;
        double audio = 0;
        for (int i = 0; i < textRounds; ++i) {
            const double cpu0 = path.cpuMs();
            const double host0 = path.serviceCpuMs();
            auto start = Clock::now();
            path.say(t.text);
            http.push_back(msSince(start));
            serviceCpu += path.cpuMs() - cpu0;
            hostCpu += path.serviceCpuMs() - host0;
            if (i % 5 == 0)
                tool.push_back(path.sayThroughTool(t.text));
            if (!yardstick)
                continue;
            const double own0 = ProcessStats::threadCpuMs();
            start = Clock::now();
            audio = yardstick(t.text);
            own.push_back(msSince(start));
            ownCpu += ProcessStats::threadCpuMs() - own0;
        }
        if (yardstick)
            std::printf("%-6s %8.2f %10.2f %10.2f %10.2f %11.2f %9.2f %11.2f %7.3f\n", t.name, audio, median(http),
                        median(tool), median(own), serviceCpu / textRounds, hostCpu / textRounds, ownCpu / textRounds,
                        serviceCpu / ownCpu);
        else
            std::printf("%-6s %8s %10.2f %10.2f %10s %11.2f %9.2f %11s %7s\n", t.name, "-", median(http), median(tool),
                        "-", serviceCpu / textRounds, hostCpu / textRounds, "-", "-");
    }
    std::printf("(CPU svc: the service process (of it host) and its synthesis helper with the per-text processes\n"
                " it reaped; /proc counts in clock ticks, so it is a mean over the rounds. Target: ratio <= 1.2)\n");
}

// The service on an eSpeak NG voice with the settings of the in-process yardstick
// (tests/engine/voices: en-us, variant f3, pitch 55, rate 170), for a like-for-like ratio.
bool perTextBesideInProcess(const std::string& program, ReferenceSynth& synth, int rounds)
{
    ServiceRun service(program, VIZORO_ESPEAK_VOICES_DIR, "espeak-us");
    if (!service.start())
        return false;
    Path path(service, VIZORO_SAY);
    if (!path.say("Hello."))
        return false;
    perText(
        path,
        [&synth](const char* text) {
            const double samples = double(synth.render(text).size());
            return samples / synth.rate();
        },
        "eSpeak NG voice espeak-us beside eSpeak NG in process", rounds);
    return true;
}

void speechDispatcher(int rounds)
{
    const char* spd = "/usr/bin/spd-say";
    if (::access(spd, X_OK) != 0) {
        std::printf("\n== speech-dispatcher: spd-say is not installed; skipped\n");
        return;
    }
    std::printf("\n== speech-dispatcher (spd-say -w), medians of %d\n", rounds);
    for (const Text& t : kTexts) {
        std::vector<double> wall;
        for (int i = 0; i < rounds; ++i)
            wall.push_back(runTimed({spd, "-w", t.text}));
        std::printf("%-6s %10.2f ms\n", t.name, median(wall));
    }
}

// What the service and its helper hold at one moment, mapping by mapping.
struct Holdings
{
    ProcessStats::Mappings service;
    ProcessStats::Mappings helper;
    pid_t helperPid = 0;
};

Holdings holdings(const Path& path)
{
    return {path.serviceMappings(), path.helperMappings(), path.helperPid()};
}

void printLargest(const char* who, const ProcessStats::Mappings& mappings)
{
    std::vector<std::pair<long, std::string>> sorted;
    for (const auto& [name, kb] : mappings)
        sorted.emplace_back(kb, name);
    std::sort(sorted.rbegin(), sorted.rend());
    std::printf("%-8s", who);
    constexpr size_t kShown = 14;
    long rest = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i < kShown)
            std::printf("%s %s %ld", i ? "," : "", sorted[i].second.c_str(), sorted[i].first);
        else
            rest += sorted[i].first;
    }
    std::printf(", the rest %ld\n", rest);
}

// The mappings whose resident set moved by 4 kB or more (one page is allocator noise).
void printChanges(const char* who, const ProcessStats::Mappings& from, const ProcessStats::Mappings& to)
{
    ProcessStats::Mappings change;
    for (const auto& [name, kb] : to)
        change[name] += kb;
    for (const auto& [name, kb] : from)
        change[name] -= kb;
    long total = 0;
    std::printf("%-8s", who);
    bool any = false;
    for (const auto& [name, kb] : change) {
        total += kb;
        if (kb > -4 && kb < 4)
            continue;
        std::printf("%s %s %+ld", any ? "," : "", name.c_str(), kb);
        any = true;
    }
    std::printf("%s (in all %+ld)\n", any ? "" : " nothing", total);
}

void residentSet(Path& path, int port, int requests, long startRss, long startPss, const Holdings& atStart)
{
    std::printf("\n== Resident set of the service and its helper, kB (RSS counts the libraries both map\n"
                "   twice; PSS shares them out). Voice %s; the helper's process per text is not counted:\n"
                "   it lives only while its text is synthesised, never between requests.\n",
                path.voice().c_str());
    std::printf("after start  RSS %8ld  PSS %8ld\n", startRss, startPss);
    std::printf("before load  RSS %8ld  PSS %8ld  (after the sections above)\n", path.rssKb(), path.pssKb());
    long at1000 = 0;
    Holdings thousand;
    const auto start = Clock::now();
    for (int i = 1; i <= requests; ++i) {
        // Mostly short and navigation prompts over keep-alive, status calls between, some
        // prompts on connections of their own (as vizoro-say makes them), a long one now and then.
        if (i % 10 == 0)
            path.status();
        else if (i % 10 == 5)
            newConnectionRoundTrip(port, jsonText(kTexts[0].text));
        else
            path.say(kTexts[i % 50 == 0 ? 2 : i % 2].text);
        if (i == 1000 || i == requests || (i % 2500 == 0)) {
            const long rss = path.rssKb();
            if (i == 1000) {
                at1000 = rss;
                thousand = holdings(path);
            }
            const long service = path.serviceRssKb();
            std::printf("after %5d  RSS %8ld  PSS %8ld  (service %ld + helper %ld; RSS %+ld kB since 1,000; %.0f s)\n",
                        i, rss, path.pssKb(), service, rss - service, at1000 ? rss - at1000 : 0, msSince(start) / 1000);
        }
    }
    const Holdings last = holdings(path);
    std::printf("\n== Who holds it after %d requests, kB (largest first; [anonymous] is thread stacks and\n"
                "   malloc's arenas and large blocks: the sample ring and the engine's buffers)\n",
                requests);
    printLargest("service", last.service);
    printLargest("helper", last.helper);
    std::printf("\n== What moved, kB (mappings that changed by a page or more)\n");
    std::printf("from start to 1,000:\n");
    printChanges("service", atStart.service, thousand.service);
    if (atStart.helperPid == thousand.helperPid)
        printChanges("helper", atStart.helper, thousand.helper);
    else
        std::printf("helper   restarted (pid %d, then %d)\n", int(atStart.helperPid), int(thousand.helperPid));
    if (requests > 1000) {
        std::printf("from 1,000 to %d:\n", requests);
        printChanges("service", thousand.service, last.service);
        if (thousand.helperPid == last.helperPid)
            printChanges("helper", thousand.helper, last.helper);
        else
            std::printf("helper   restarted (pid %d, then %d)\n", int(thousand.helperPid), int(last.helperPid));
    }
}

void resampling(ReferenceSynth& synth)
{
    using Method = ResamplerQuality::Method;
    std::printf("\n== Resampling to 22000 Hz: the engine's polyphase filter against soxr medium quality without\n"
                "   dither (the engine's resampler before) and soxr high quality with dither (before that)\n");
    for (const double rate : {22050.0, 16000.0, 8000.0}) {
        std::printf("from %.0f Hz\n%8s %22s %22s %22s\n", rate, "tone Hz", "engine gain/residual",
                    "soxr MQ gain/residual", "soxr HQ gain/residual");
        const auto engine = ResamplerQuality::tones(Method::Engine, rate);
        const auto medium = ResamplerQuality::tones(Method::SoxrMedium, rate);
        const auto high = ResamplerQuality::tones(Method::SoxrHigh, rate);
        for (size_t i = 0; i < engine.size(); ++i)
            std::printf("%8.0f %10.2f dB %7.1f dB %10.2f dB %7.1f dB %10.2f dB %7.1f dB\n", engine[i].hz,
                        engine[i].gainDb, engine[i].residualDb, medium[i].gainDb, medium[i].residualDb, high[i].gainDb,
                        high[i].residualDb);
    }
    ReferenceSynth flite(ReferenceSynth::readVoice(VIZORO_VOICES_DIR, "enu", "ava"));
    for (const Text& t : kTexts) {
        const std::vector<int16_t> fliteSpeech = flite.ok() ? flite.render(t.text) : std::vector<int16_t>();
        const struct
        {
            const char* synthesiser;
            double rate;
            std::vector<int16_t> speech;
        } inputs[] = {{"eSpeak NG", double(synth.rate()), synth.render(t.text)},
                      {"flite", double(flite.rate()), fliteSpeech}};
        for (const auto& input : inputs) {
            if (input.speech.empty())
                continue;
            double correlation = 0, length = 0;
            ResamplerQuality::compare(ResamplerQuality::convert(Method::Engine, input.rate, input.speech),
                                      ResamplerQuality::convert(Method::SoxrMedium, input.rate, input.speech),
                                      &correlation, &length);
            std::printf("%-9s %-6s against soxr MQ: correlation %.5f, length ratio %.5f; CPU per text %.3f ms "
                        "(soxr MQ %.3f ms)\n",
                        input.synthesiser, t.name, correlation, length,
                        ResamplerQuality::cpuMs(Method::Engine, input.rate, input.speech),
                        ResamplerQuality::cpuMs(Method::SoxrMedium, input.rate, input.speech));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 50;
    int requests = 10000;
    std::string program = VIZORO_SERVICE;
    std::string voice;
    bool onlyResidentSet = false;
    bool onlyResampling = false;
    bool onlyPerText = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--rounds") == 0 && hasValue)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--requests") == 0 && hasValue)
            requests = std::max(1000, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--service") == 0 && hasValue)
            program = argv[++i]; // another build of the service, to compare
        else if (std::strcmp(argv[i], "--voice") == 0 && hasValue)
            voice = argv[++i]; // another voice than the service's own choice (ava)
        else if (std::strcmp(argv[i], "--resident-set-only") == 0)
            onlyResidentSet = true;
        else if (std::strcmp(argv[i], "--resampling-only") == 0)
            onlyResampling = true;
        else if (std::strcmp(argv[i], "--per-text-only") == 0)
            onlyPerText = true; // the like-for-like CPU figures alone
    }
    // eSpeak NG with the settings ava had while eSpeak NG rendered her.
    ReferenceSynth synth({false, "en-us+f3", 55, 50, 170});
    if (!synth.ok()) {
        std::fprintf(stderr, "eSpeak NG did not start\n");
        return 1;
    }
    if (onlyResampling) {
        resampling(synth);
        return 0;
    }
    ServiceRun service(program, VIZORO_VOICES_DIR, voice);
    if (!service.start())
        return 1;
    Path path(service, VIZORO_SAY);
    const long startRss = path.rssKb();
    const long startPss = path.pssKb();
    const Holdings atStart = holdings(path);
    if (!path.say("Hello.")) {
        std::fprintf(stderr, "the service does not speak\n");
        return 1;
    }
    if (!onlyResidentSet) {
        if (!onlyPerText)
            startUp(path, service.port(), VIZORO_SAY, rounds * 4);
        if (!perTextBesideInProcess(program, synth, rounds))
            std::fprintf(stderr, "the service on the eSpeak NG voice does not speak\n");
        // The installed voice as its voice data describes it, rendered by flite in this process.
        ReferenceSynth flite(ReferenceSynth::readVoice(VIZORO_VOICES_DIR, "enu", "ava"));
        const auto seconds = [&flite](const char* text) {
            const double samples = double(flite.render(text).size());
            return samples / flite.rate();
        };
        perText(path, flite.ok() ? Yardstick(seconds) : Yardstick(),
                "the installed voice ava (flite slt) beside flite slt in process", rounds);
        if (onlyPerText)
            return 0;
        speechDispatcher(std::max(1, rounds / 5));
        resampling(synth);
    }
    residentSet(path, service.port(), requests, startRss, startPss, atStart);
    return 0;
}
