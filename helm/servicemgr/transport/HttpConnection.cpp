#include "HttpConnection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kWriteTimeoutMs = 5000;
constexpr size_t kReceiveChunk = 16 * 1024;
// A buffer that grew for a large request is released once it is parsed.
constexpr size_t kKeptCapacity = 16 * 1024;

bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

int millisecondsUntil(HttpConnection::Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - HttpConnection::Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

} // namespace

HttpConnection::HttpConnection(SocketHandle socket, std::string address, int port)
    : mSocket(std::move(socket))
    , mAddress(std::move(address))
    , mPort(port)
{
}

HttpConnection::~HttpConnection() = default;

bool HttpConnection::is_readable() const
{
    return unreadSize() > 0 || waitFor(mSocket.get(), POLLIN, 0);
}

bool HttpConnection::is_writable() const
{
    return waitFor(mSocket.get(), POLLOUT, kWriteTimeoutMs);
}

ssize_t HttpConnection::read(char* ptr, size_t size)
{
    if (unreadSize() > 0) {
        const size_t taken = std::min(size, unreadSize());
        std::memcpy(ptr, unread(), taken);
        mConsumed += taken;
        return static_cast<ssize_t>(taken);
    }
    const int left = millisecondsUntil(mDeadline);
    if (left <= 0 || !waitFor(mSocket.get(), POLLIN, left))
        return -1;
    ssize_t received;
    do {
        received = ::recv(mSocket.get(), ptr, size, 0);
    } while (received < 0 && errno == EINTR);
    return received;
}

ssize_t HttpConnection::write(const char* ptr, size_t size)
{
    if (!waitFor(mSocket.get(), POLLOUT, kWriteTimeoutMs))
        return -1;
    ssize_t sent;
    do {
        sent = ::send(mSocket.get(), ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

void HttpConnection::get_remote_ip_and_port(std::string& ip, int& port) const
{
    ip = mAddress;
    port = mPort;
}

void HttpConnection::get_local_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage local{};
    socklen_t length = sizeof(local);
    ip.clear();
    port = 0;
    if (::getsockname(mSocket.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (local.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&local);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
        port = ntohs(v4->sin_port);
    } else if (local.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&local);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

bool HttpConnection::receive(size_t limit)
{
    while (unreadSize() < limit) {
        const size_t before = mBuffer.size();
        const size_t wanted = std::min(kReceiveChunk, limit - unreadSize());
        mBuffer.resize(before + wanted);
        ssize_t received;
        do {
            received = ::recv(mSocket.get(), &mBuffer[before], wanted, MSG_DONTWAIT);
        } while (received < 0 && errno == EINTR);
        mBuffer.resize(before + static_cast<size_t>(std::max<ssize_t>(received, 0)));
        if (received == 0)
            return false;
        if (received < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

void HttpConnection::compact()
{
    mBuffer.erase(0, mConsumed);
    mConsumed = 0;
    if (mBuffer.capacity() > kKeptCapacity)
        mBuffer.shrink_to_fit();
}

void HttpConnection::sendNow(const std::string& bytes)
{
    ssize_t sent;
    do {
        sent = ::send(mSocket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
}
