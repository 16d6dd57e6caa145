#include "RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

QByteArray rawExchange(int port, const std::function<void(const std::function<bool(const QByteArray&)>&)>& send,
                       int timeoutMs, bool closeWriteSide)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return QByteArray();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        send([fd](const QByteArray& bytes) {
            return ::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
        });
        if (closeWriteSide)
            ::shutdown(fd, SHUT_WR);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                                    - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            reply.append(buffer, static_cast<int>(got));
            // One complete response is enough.
            const int headerEnd = reply.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                const int lengthAt = reply.toLower().indexOf("content-length:");
                if (lengthAt >= 0 && lengthAt < headerEnd) {
                    const int lineEnd = reply.indexOf("\r\n", lengthAt);
                    const int length = reply.mid(lengthAt + 15, lineEnd - lengthAt - 15).trimmed().toInt();
                    if (reply.size() >= headerEnd + 4 + length)
                        break;
                }
            }
        }
    }
    ::close(fd);
    return reply;
}

QByteArray rawExchange(int port, const QByteArray& request, int timeoutMs)
{
    return rawExchange(
        port, [&](const auto& write) { write(request); }, timeoutMs);
}

int statusOf(const QByteArray& reply)
{
    if (!reply.startsWith("HTTP/1.1 "))
        return 0;
    return reply.mid(9, 3).toInt();
}
