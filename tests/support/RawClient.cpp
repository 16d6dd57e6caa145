#include "RawClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

RawClient::RawClient(int port, const std::string& from)
{
    mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mFd >= 0 && !from.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        if (::bind(mFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(mFd);
            mFd = -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (mFd >= 0 && ::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(mFd);
        mFd = -1;
    }
}

RawClient::~RawClient()
{
    if (mFd >= 0)
        ::close(mFd);
}

bool RawClient::send(const std::string& bytes)
{
    if (!isConnected())
        return false;
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(mFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{mFd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0)
                return false;
            continue;
        }
        if (n <= 0) {
            mClosed = true;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool RawClient::receive(int timeoutMs)
{
    if (!isConnected())
        return false;
    pollfd p{mFd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return true;
    char buffer[4096];
    const ssize_t n = ::recv(mFd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
        mReceived.append(buffer, static_cast<size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return true;
    mClosed = true;
    return false;
}

bool RawClient::closedByServer()
{
    while (isConnected()) {
        const size_t before = mReceived.size();
        receive(0);
        if (mReceived.size() == before)
            break;
    }
    return mFd >= 0 && mClosed;
}

std::string RawClient::readAnswer(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (isConnected()) {
        const size_t headerEnd = mReceived.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            const std::string length = headerOf(mReceived, "content-length");
            if (mReceived.size() >= headerEnd + 4 + (length.empty() ? 0 : std::stoul(length)))
                break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                                - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        receive(static_cast<int>(std::min<long long>(left.count(), 100)));
    }
    return mReceived;
}

int statusOf(const std::string& reply)
{
    if (reply.compare(0, 9, "HTTP/1.1 ") != 0 || reply.size() < 12)
        return 0;
    return std::atoi(reply.substr(9, 3).c_str());
}

std::string headerOf(const std::string& reply, const std::string& name)
{
    std::string lowered = reply.substr(0, reply.find("\r\n\r\n"));
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string wanted = "\r\n" + name + ":";
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t at = lowered.find(wanted);
    if (at == std::string::npos)
        return std::string();
    const size_t start = reply.find_first_not_of(' ', at + wanted.size());
    return reply.substr(start, reply.find("\r\n", start) - start);
}

std::string bodyOf(const std::string& reply)
{
    const size_t headerEnd = reply.find("\r\n\r\n");
    return headerEnd == std::string::npos ? std::string() : reply.substr(headerEnd + 4);
}

std::string sayTextRequest(const std::string& text)
{
    const std::string body = "{\"text\":\"" + text + "\"}";
    return "POST /VizoroRaroze/sayText HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

const char* const kHealthRequest = "GET /health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n";
