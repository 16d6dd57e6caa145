#pragma once

#include <QByteArray>
#include <QString>

// The service manager's end of the notification protocol: an AF_UNIX datagram socket bound
// to a path, or to an abstract name when the path starts with '@'.
class NotifySocket
{
public:
    explicit NotifySocket(const QString& path);
    ~NotifySocket();

    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool isOpen() const { return mFd >= 0; }
    // The next datagram, or an empty array after `timeoutMs`.
    QByteArray receive(int timeoutMs);

private:
    int mFd = -1;
};
