// Resident memory of the service process before and after hostile HTTP load: bodies of
// 1 MiB (declared and chunked), malformed bodies just under the limit sent slowly, and
// clients that trickle their headers. Prints the figures; not a timed test.
//
//   service_rss_harness [--requests N] [--rounds R] [--executable PATH]
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kClientThreads = 8;
constexpr int kTricklers = 50;
constexpr size_t kHugeBody = 1 << 20;

using Clock = std::chrono::steady_clock;

// Kilobytes of a /proc/PID/status field (VmRSS, VmHWM).
long statusKb(qint64 pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Whether the server has answered or closed (without waiting longer than `waitMs`).
bool answered(int fd, int waitMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, waitMs) > 0;
}

// Sends `head`, then `body` in `piece`-sized writes with `pauseMs` between them, stopping
// as soon as the server answers; then reads the answer (bounded).
void hostileRequest(int port, const std::string& head, const std::string& body, size_t piece, int pauseMs)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return;
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    for (size_t sent = 0; sent < body.size() && !answered(fd, 0); sent += piece) {
        if (::send(fd, body.data() + sent, std::min(piece, body.size() - sent), MSG_NOSIGNAL) < 0)
            break;
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    char buffer[4096];
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until && answered(fd, 1000) && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    ::close(fd);
}

std::string chunked(const std::string& body, size_t chunk)
{
    std::string encoded;
    char size[32];
    for (size_t at = 0; at < body.size(); at += chunk) {
        const size_t length = std::min(chunk, body.size() - at);
        std::snprintf(size, sizeof size, "%zx\r\n", length);
        encoded += size + body.substr(at, length) + "\r\n";
    }
    return encoded + "0\r\n\r\n";
}

void runLoad(int port, int requests)
{
    const std::string huge = "{\"text\": \"" + std::string(kHugeBody, 'x');
    const std::string nearLimit = "{\"text\": [" + std::string(60000, '[');
    const std::string hugeChunked = chunked(huge, 32 * 1024);
    std::atomic<int> next{0};
    std::atomic<bool> done{false};

    // Clients that trickle their headers for the whole run, reconnecting when cut off.
    std::thread trickle([&] {
        std::vector<int> fds(kTricklers, -1);
        while (!done) {
            for (int& fd : fds) {
                if (fd >= 0 && answered(fd, 0)) {
                    ::close(fd);
                    fd = -1;
                }
                if (fd < 0 && (fd = connectTo(port)) >= 0)
                    ::send(fd, "POST /VizoroRaroze/sayText HTTP/1.1\r\nX-Slow: ", 45, MSG_NOSIGNAL);
                else if (fd >= 0)
                    ::send(fd, "x", 1, MSG_NOSIGNAL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        for (const int fd : fds)
            if (fd >= 0)
                ::close(fd);
    });

    std::vector<std::thread> clients;
    for (int t = 0; t < kClientThreads; ++t) {
        clients.emplace_back([&] {
            for (int i = next++; i < requests; i = next++) {
                const std::string post =
                    "POST /VizoroRaroze/sayText HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n";
                switch (i % 3) {
                case 0:
                    hostileRequest(port, post + "Content-Length: " + std::to_string(huge.size()) + "\r\n\r\n", huge,
                                   64 * 1024, 0);
                    break;
                case 1:
                    hostileRequest(port, post + "Transfer-Encoding: chunked\r\n\r\n", hugeChunked, 64 * 1024, 0);
                    break;
                default:
                    hostileRequest(port, post + "Content-Length: " + std::to_string(nearLimit.size()) + "\r\n\r\n",
                                   nearLimit, 16 * 1024, 1);
                    break;
                }
            }
        });
    }
    for (std::thread& client : clients)
        client.join();
    done = true;
    trickle.join();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int requests = 10000;
    int rounds = 3;
    QString executable = QStringLiteral(VIZORO_EXECUTABLE_PATH);
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--requests"))
            requests = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--executable"))
            executable = args.at(i + 1);
    }

    QProcess service;
    service.setProcessChannelMode(QProcess::SeparateChannels);
    service.start(executable,
                  {"--set", "framework/service_port=0", "--set", "framework/data_listen_port=0", "--set",
                   "framework/data_listen_low_frequency_port=0", "--set", "framework/data_publish_port=9", "--set",
                   "framework/data_publish_low_frequency_port=9"});
    if (!service.waitForStarted(30000))
        return 1;
    const QRegularExpression listening(QStringLiteral("listening on [0-9.]+:(\\d+)"));
    QByteArray log;
    int port = 0;
    for (int waited = 0; port == 0 && waited < 300 && service.state() == QProcess::Running; ++waited) {
        service.waitForReadyRead(100);
        log += service.readAllStandardError();
        const auto match = listening.match(QString::fromUtf8(log));
        port = match.hasMatch() ? match.captured(1).toInt() : 0;
    }
    if (port == 0) {
        std::fprintf(stderr, "the service did not start:\n%s\n", log.constData());
        return 1;
    }
    const qint64 pid = service.processId();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("requests per round: %d (1 MiB declared, 1 MiB chunked, 60 KB malformed sent slowly), "
                "%d trickling clients\n",
                requests, kTricklers);
    std::printf("RSS before: %.1f MB\n", statusKb(pid, "VmRSS") / 1024.0);
    for (int round = 1; round <= rounds; ++round) {
        const auto started = Clock::now();
        runLoad(port, requests);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        // The transport hands memory back at most once a second.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        service.readAllStandardError();
        std::printf("round %d: %.1f s, RSS after: %.1f MB, peak so far: %.1f MB, running: %s\n", round, seconds,
                    statusKb(pid, "VmRSS") / 1024.0, statusKb(pid, "VmHWM") / 1024.0,
                    service.state() == QProcess::Running ? "yes" : "no");
        std::fflush(stdout);
    }
    service.terminate();
    service.waitForFinished(30000);
    return 0;
}
