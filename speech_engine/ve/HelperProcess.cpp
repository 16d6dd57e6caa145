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
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ve {

using synth::FrameType;
using synth::SynthFrame;

namespace {

constexpr const char kHelperName[] = "ve-synth";
constexpr const char kHelperOverride[] = "VE_SYNTH_HELPER";

#ifndef VE_HELPER_DIR
#define VE_HELPER_DIR "/usr/local/libexec/vizoro-raroze"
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
        if (tryHelper(library, kHelperName) || tryHelper(library, "../libexec/vizoro-raroze/ve-synth"))
            return;
    }
    if (tryHelper(VE_HELPER_DIR "/", kHelperName))
        return;
    if (slash)
        tryHelper(library, kHelperName);
    else
        g_helperPath[0] = '\0';
}

int millisecondsUntil(HelperProcess::Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - HelperProcess::Clock::now());
    if (left.count() <= 0)
        return 0;
    return left.count() > INT_MAX ? INT_MAX : int(left.count());
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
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
    m_fd = ends[0];
    return true;
}

void HelperProcess::stop()
{
    closeFd(m_fd);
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
    closeFd(m_fd);
    m_pid = -1;
    return false;
}

HelperProcess::Status HelperProcess::waitFor(short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{m_fd, events, 0};
        const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        if (ready > 0)
            return Status::Ok; // readable, writable, or hung up: the next call tells
        if (ready == 0)
            return Status::Timeout;
        if (errno != EINTR)
            return Status::Broken;
    }
}

HelperProcess::Status HelperProcess::send(FrameType type, const void* head, uint32_t headLength, const void* body,
                                          uint32_t bodyLength, Clock::time_point deadline)
{
    if (m_fd < 0)
        return Status::Broken;
    if (uint64_t(headLength) + bodyLength > synth::kMaxPayload)
        return Status::Broken;
    const SynthFrame frame{type, headLength + bodyLength};
    iovec parts[3] = {{const_cast<SynthFrame*>(&frame), sizeof frame},
                      {const_cast<void*>(head), headLength},
                      {const_cast<void*>(body), bodyLength}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 3;
    while (message.msg_iovlen) {
        const ssize_t n = ::sendmsg(m_fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return Status::Broken;
            const Status waited = waitFor(POLLOUT, deadline);
            if (waited != Status::Ok)
                return waited;
            continue;
        }
        size_t sent = size_t(n);
        while (message.msg_iovlen && sent >= message.msg_iov[0].iov_len) {
            sent -= message.msg_iov[0].iov_len;
            ++message.msg_iov;
            --message.msg_iovlen;
        }
        if (message.msg_iovlen) {
            message.msg_iov[0].iov_base = static_cast<char*>(message.msg_iov[0].iov_base) + sent;
            message.msg_iov[0].iov_len -= sent;
        }
    }
    return Status::Ok;
}

HelperProcess::Status HelperProcess::readExactly(void* data, size_t size, Clock::time_point deadline)
{
    auto* bytes = static_cast<char*>(data);
    while (size) {
        const ssize_t n = ::recv(m_fd, bytes, size, MSG_DONTWAIT);
        if (n > 0) {
            bytes += n;
            size -= size_t(n);
            continue;
        }
        if (n == 0)
            return Status::Broken; // the helper died
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Status::Broken;
        const Status waited = waitFor(POLLIN, deadline);
        if (waited != Status::Ok)
            return waited;
    }
    return Status::Ok;
}

HelperProcess::Status HelperProcess::receive(SynthFrame& frame, HeapVector<char>& payload, Clock::time_point deadline)
{
    if (m_fd < 0)
        return Status::Broken;
    // A helper that streams without pause would otherwise never meet the deadline.
    if (Clock::now() >= deadline)
        return Status::Timeout;
    Status status = readExactly(&frame, sizeof frame, deadline);
    if (status != Status::Ok)
        return status;
    if (frame.length > synth::kMaxPayload)
        return Status::Broken;
    payload.resize(frame.length);
    return frame.length ? readExactly(payload.data(), frame.length, deadline) : Status::Ok;
}

} // namespace ve
