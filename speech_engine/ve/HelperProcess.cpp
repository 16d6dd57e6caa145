#include "HelperProcess.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ve {

namespace {

constexpr const char kHelperName[] = "ve-synth";
constexpr const char kHelperOverride[] = "VE_SYNTH_HELPER";

#ifndef VE_HELPER_DIR
#define VE_HELPER_DIR "/usr/local/libexec/vizoro-raroze"
#endif
#ifndef VE_HELPER_FROM_LIBRARY
#define VE_HELPER_FROM_LIBRARY "../../libexec/vizoro-raroze/"
#endif

char g_helperPath[PATH_MAX];

// Takes `folder` + `name` as the helper's path; true when that is an executable file.
bool tryHelper(const char* folder, const char* name)
{
    char candidate[PATH_MAX];
    const int length = std::snprintf(candidate, sizeof candidate, "%s%s", folder, name);
    if (length < 0 || size_t(length) >= sizeof candidate)
        return false;
    std::strcpy(g_helperPath, candidate);
    return ::access(candidate, X_OK) == 0;
}

// Beside the library (the build tree), then the installed tree's libexec folder relative
// to the library, then the libexec folder the library was built for. When none is there,
// the path beside the library stays, as start() checks the path each time.
void findHelper()
{
    Dl_info info{};
    char library[PATH_MAX];
    const bool located = ::dladdr(reinterpret_cast<void*>(&findHelper), &info) && info.dli_fname
        && ::realpath(info.dli_fname, library);
    char* slash = located ? std::strrchr(library, '/') : nullptr;
    if (slash) {
        slash[1] = '\0';
        if (tryHelper(library, kHelperName) || tryHelper(library, VE_HELPER_FROM_LIBRARY "ve-synth"))
            return;
    }
    if (tryHelper(VE_HELPER_DIR "/", kHelperName))
        return;
    if (slash)
        tryHelper(library, kHelperName);
    else
        g_helperPath[0] = '\0';
}

} // namespace

const char* HelperProcess::helperPath()
{
    if (const char* path = std::getenv(kHelperOverride); path && *path)
        return path;
    static std::once_flag once;
    std::call_once(once, findHelper);
    return g_helperPath;
}

HelperProcess::~HelperProcess()
{
    stop();
}

bool HelperProcess::start()
{
    stop();
    const char* path = helperPath();
    if (!*path || ::access(path, X_OK) != 0)
        return false;

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    // Keep the child's end clear of the descriptor it must land on, so that dup2 always
    // makes a fresh, inheritable copy.
    int childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, synth::kHelperSocketFd + 1);
    ::close(ends[1]);
    if (childEnd < 0) {
        ::close(ends[0]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, synth::kHelperSocketFd);
    // The helper gets its socket and the host's stdout and stderr, nothing else: no
    // listening socket or device of the host lives on in it.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, synth::kHelperSocketFd + 1);
    posix_spawnattr_init(&attributes);
    // The host may block or ignore signals on its threads; the helper starts clean.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char name[sizeof kHelperName];
    std::memcpy(name, kHelperName, sizeof kHelperName);
    char* argv[] = {name, nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, path, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(childEnd);
    if (error != 0) {
        ::close(ends[0]);
        return false;
    }
    m_pid = pid;
    m_socket.reset(ends[0]);
    return true;
}

void HelperProcess::stop()
{
    m_socket.reset();
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
}

bool HelperProcess::alive()
{
    if (m_pid <= 0)
        return false;
    pid_t result;
    do {
        result = ::waitpid(m_pid, nullptr, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return true;
    // Gone (reaped now, or by a host that ignores SIGCHLD).
    m_socket.reset();
    m_pid = -1;
    return false;
}

} // namespace ve
