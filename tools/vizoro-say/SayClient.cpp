#include "SayClient.h"

#include "HttpAnswer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

std::string systemError(const char* what, int code)
{
    return std::string(what) + ": " + std::strerror(code);
}

// Milliseconds left until `deadline`, at least 0.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits until `fd` is ready for `events` or the deadline passed; false on time-out.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remainingMs(deadline));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// Text as a JSON string literal. Bytes are passed as they are: the service checks UTF-8.
std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string requestFor(const std::string& host, const std::string& port, const std::string& text)
{
    const std::string body = "{\"text\":" + jsonString(text) + "}";
    return "POST /VizoroRaroze/sayText HTTP/1.1\r\n"
           "Host: "
        + host + ":" + port
        + "\r\n"
          "Content-Type: application/json\r\n"
          "Content-Length: "
        + std::to_string(body.size())
        + "\r\n"
          "Connection: close\r\n"
          "\r\n"
        + body;
}

// A connected socket to one of the addresses, or -1 with `error` set.
int connectTo(const addrinfo* addresses, Clock::time_point deadline, std::string* error)
{
    *error = "no address";
    for (const addrinfo* a = addresses; a; a = a->ai_next) {
        Descriptor fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (fd.get() < 0) {
            *error = systemError("cannot create a socket", errno);
            continue;
        }
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                *error = systemError("cannot connect", errno);
                continue;
            }
            if (!waitFor(fd.get(), POLLOUT, deadline)) {
                *error = "the service did not take the connection in time";
                return -1;
            }
            int code = 0;
            socklen_t length = sizeof code;
            ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &code, &length);
            if (code != 0) {
                *error = systemError("cannot connect", code);
                continue;
            }
        }
        // The request is written in one piece; waiting for more would only add latency.
        const int on = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd.release();
    }
    return -1;
}

bool sendAll(int fd, const std::string& data, Clock::time_point deadline, std::string* error)
{
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!waitFor(fd, POLLOUT, deadline)) {
                *error = "the service did not take the request in time";
                return false;
            }
        } else {
            *error = systemError("cannot send the request", errno);
            return false;
        }
    }
    return true;
}

// Waits until the service's end has acknowledged every byte sent, so that a client that
// leaves now leaves nothing of its request behind in its own send queue.
bool waitDelivered(int fd, Clock::time_point deadline, std::string* error)
{
    for (;;) {
        int unacknowledged = 0;
        if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0)
            return true;
        if (remainingMs(deadline) == 0) {
            *error = "the service did not take the request in time";
            return false;
        }
        ::poll(nullptr, 0, 1);
    }
}

// Reads until the peer closes; the request asked for "Connection: close".
bool readAll(int fd, std::string* answer, std::string* error)
{
    char buffer[4096];
    for (;;) {
        if (!waitFor(fd, POLLIN, Clock::time_point::max())) {
            *error = systemError("cannot wait for the answer", errno);
            return false;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            answer->append(buffer, size_t(n));
            if (HttpAnswer::isComplete(*answer))
                return true;
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR && errno != EAGAIN) {
            *error = systemError("the connection broke", errno);
            return false;
        }
    }
}

} // namespace

SayClient::SayClient(std::string host, std::string port)
    : m_host(std::move(host))
    , m_port(std::move(port))
{
}

int SayClient::connectAndSend(const std::string& text, Clock::time_point deadline, std::string* error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* addresses = nullptr;
    const int resolved = ::getaddrinfo(m_host.c_str(), m_port.c_str(), &hints, &addresses);
    if (resolved != 0) {
        *error = std::string("cannot resolve the address: ") + ::gai_strerror(resolved);
        return -1;
    }
    Descriptor fd(connectTo(addresses, deadline, error));
    ::freeaddrinfo(addresses);
    if (fd.get() < 0 || !sendAll(fd.get(), requestFor(m_host, m_port, text), deadline, error))
        return -1;
    return fd.release();
}

SayClient::Result SayClient::say(const std::string& text, std::string* reason)
{
    Descriptor fd(connectAndSend(text, Clock::now() + kHandOverBound, reason));
    if (fd.get() < 0)
        return Result::Failed;
    std::string raw;
    if (!readAll(fd.get(), &raw, reason))
        return Result::Failed;
    const HttpAnswer answer(raw);
    if (!answer.succeeded(reason))
        return Result::Failed;
    return answer.played(reason) ? Result::Played : Result::NotPlayed;
}

bool SayClient::handOver(const std::string& text, std::string* error)
{
    const Clock::time_point deadline = Clock::now() + kHandOverBound;
    Descriptor fd(connectAndSend(text, deadline, error));
    return fd.get() >= 0 && waitDelivered(fd.get(), deadline, error);
}
