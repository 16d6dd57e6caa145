#include "NotifySocket.h"

#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

NotifySocket::NotifySocket(const QString& path)
{
    const QByteArray name = path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || static_cast<size_t>(name.size()) >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    if (name.startsWith('@'))
        address.sun_path[0] = '\0';
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    mFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (mFd >= 0 && ::bind(mFd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(mFd);
        mFd = -1;
    }
}

NotifySocket::~NotifySocket()
{
    if (mFd >= 0)
        ::close(mFd);
}

QByteArray NotifySocket::receive(int timeoutMs)
{
    pollfd entry{mFd, POLLIN, 0};
    if (mFd < 0 || ::poll(&entry, 1, timeoutMs) <= 0)
        return QByteArray();
    char buffer[4096];
    const ssize_t size = ::recv(mFd, buffer, sizeof buffer, 0);
    return size > 0 ? QByteArray(buffer, static_cast<int>(size)) : QByteArray();
}
