// vizoro-say: speaks a text through the running VizoroRaroze service.
//
//   vizoro-say [--host ADDRESS] [--port PORT] [--async] [TEXT]
//
// Without TEXT the text is read from standard input (echo "Turn left" | vizoro-say).
// Exit status: 0 once the service has spoken the text (with --async: once it has taken
// the request), 1 when it could not be reached or answered an error (one line on
// stderr), 2 on a bad command line, 3 when it answered that the text was not played
// (one line on stderr naming the reason).
//
// It is started for every prompt, so it is a plain program on the socket calls: the
// service's Qt client side would cost several times the request itself in start-up.
#include "SayClient.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#ifndef VIZORO_VERSION
#define VIZORO_VERSION "(unknown version)"
#endif

namespace {

const char kUsage[] = "usage: vizoro-say [--host ADDRESS] [--port PORT] [--async] [TEXT]\n"
                      "Speaks TEXT (or standard input) through the VizoroRaroze service.\n"
                      "  --host ADDRESS  service address (default 127.0.0.1)\n"
                      "  --port PORT     service port (default 4570)\n"
                      "  --async         return once the service has taken the request,\n"
                      "                  without waiting for the speech to end\n"
                      "  -h, --help      this text\n"
                      "  --version       the version\n"
                      "Exit status: 0 played (--async: taken), 1 unreachable or an error answer,\n"
                      "2 bad command line, 3 taken but not played (the reason on stderr).\n";

// Texts longer than this are refused by any service configuration worth having.
constexpr size_t kMaxInputBytes = 16 * 1024 * 1024;

struct Options
{
    std::string host = "127.0.0.1";
    std::string port = "4570";
    bool async = false;
    bool help = false;
    bool version = false;
    bool haveText = false;
    std::string text;
};

int fail(int status, const std::string& line, bool usage = false)
{
    std::fprintf(stderr, "vizoro-say: %s\n", line.c_str());
    // A bad command line is followed by the usage's first line alone.
    if (usage)
        std::fwrite(kUsage, 1, size_t(std::strchr(kUsage, '\n') - kUsage) + 1, stderr);
    return status;
}

bool validPort(const std::string& port)
{
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long number = std::strtol(port.c_str(), nullptr, 10);
    return number >= 1 && number <= 65535;
}

// Fills `options`; an empty result, else the reason the command line is bad.
std::string parse(int argc, char** argv, Options* options)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takesValue = arg == "--host" || arg == "--port";
        if (!optionsEnded && takesValue) {
            if (i + 1 == argc)
                return "missing value after " + arg;
            (arg == "--host" ? options->host : options->port) = argv[++i];
        } else if (!optionsEnded && (arg.rfind("--host=", 0) == 0 || arg.rfind("--port=", 0) == 0)) {
            (arg[2] == 'h' ? options->host : options->port) = arg.substr(7);
        } else if (!optionsEnded && arg == "--async") {
            options->async = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            options->help = true;
        } else if (!optionsEnded && arg == "--version") {
            options->version = true;
        } else if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + arg + "'";
        } else if (options->haveText) {
            return "give exactly one TEXT (quote it)";
        } else {
            options->text = arg;
            options->haveText = true;
        }
    }
    if (!validPort(options->port))
        return "--port needs a number from 1 to 65535";
    return std::string();
}

// The whole of standard input without its final line end; false when it is unreadable
// or too long.
bool readStandardInput(std::string* text)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text->append(buffer, size_t(n));
        if (text->size() > kMaxInputBytes)
            return false;
    }
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r'))
        text->pop_back();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const std::string bad = parse(argc, argv, &options);
    if (!bad.empty())
        return fail(2, bad, true);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::puts("vizoro-say " VIZORO_VERSION);
        return 0;
    }
    if (!options.haveText) {
        if (::isatty(STDIN_FILENO))
            return fail(2, "give a TEXT or pipe it in", true);
        if (!readStandardInput(&options.text))
            return fail(2, "cannot read the text from standard input");
        if (options.text.empty())
            return fail(2, "no text on standard input");
    }

    SayClient client(options.host, options.port);
    std::string error;
    const SayClient::Result result = options.async
        ? (client.handOver(options.text, &error) ? SayClient::Result::Played : SayClient::Result::Failed)
        : client.say(options.text, &error);
    if (result == SayClient::Result::Failed)
        return fail(1, options.host + ":" + options.port + ": " + error);
    if (result == SayClient::Result::NotPlayed)
        return fail(3, "not played: " + error);
    return 0;
}
