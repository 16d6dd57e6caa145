#include "SynthSocket.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace ve::synth {

namespace {

int millisecondsUntil(SynthSocket::Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SynthSocket::Clock::now());
    if (left.count() <= 0)
        return 0;
    return left.count() > INT_MAX ? INT_MAX : int(left.count());
}

// Without a deadline the calls block; with one they never do, and poll() waits instead.
int transferFlags(SynthSocket::Clock::time_point deadline)
{
    return deadline == SynthSocket::kNoDeadline ? 0 : MSG_DONTWAIT;
}

bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

// Drops `sent` bytes from the front of the message's vector.
void advance(msghdr& message, size_t sent)
{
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

} // namespace

SynthSocket::~SynthSocket()
{
    reset();
}

void SynthSocket::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

SynthSocket::Status SynthSocket::waitFor(short events, Clock::time_point deadline) const
{
    for (;;) {
        pollfd entries[2] = {{m_fd, events, 0}, {m_stopFd, POLLIN, 0}};
        const int ready = ::poll(entries, m_stopFd >= 0 ? 2 : 1, millisecondsUntil(deadline));
        if (ready > 0 && (entries[1].revents & POLLIN))
            return Status::Stopped;
        if (ready > 0)
            return Status::Ok; // readable, writable, or hung up: the next call tells
        if (ready == 0)
            return Status::Timeout;
        if (errno != EINTR)
            return Status::Broken;
    }
}

SynthSocket::Status SynthSocket::send(FrameType type, const void* head, uint32_t headLength, const void* body,
                                      uint32_t bodyLength, Clock::time_point deadline)
{
    if (!isOpen())
        return Status::Broken;
    if (uint64_t(headLength) + bodyLength > kMaxPayload)
        return Status::Broken;
    const SynthFrame frame{type, headLength + bodyLength};
    iovec parts[3] = {{const_cast<SynthFrame*>(&frame), sizeof frame},
                      {const_cast<void*>(head), headLength},
                      {const_cast<void*>(body), bodyLength}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 3;
    const int flags = MSG_NOSIGNAL | transferFlags(deadline);
    while (message.msg_iovlen) {
        const ssize_t n = ::sendmsg(m_fd, &message, flags);
        if (n > 0) {
            advance(message, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || !wouldBlock())
            return Status::Broken;
        const Status waited = waitFor(POLLOUT, deadline);
        if (waited != Status::Ok)
            return waited;
    }
    return Status::Ok;
}

SynthSocket::Status SynthSocket::readExactly(void* data, size_t size, Clock::time_point deadline)
{
    auto* bytes = static_cast<char*>(data);
    const int flags = transferFlags(deadline);
    while (size) {
        const ssize_t n = ::recv(m_fd, bytes, size, flags);
        if (n > 0) {
            bytes += n;
            size -= size_t(n);
            continue;
        }
        if (n == 0)
            return Status::Broken; // the peer closed its end
        if (errno == EINTR)
            continue;
        if (!wouldBlock())
            return Status::Broken;
        const Status waited = waitFor(POLLIN, deadline);
        if (waited != Status::Ok)
            return waited;
    }
    return Status::Ok;
}

} // namespace ve::synth
