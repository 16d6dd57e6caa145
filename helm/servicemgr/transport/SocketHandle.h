#pragma once

// Owns one file descriptor (a socket, an eventfd) and closes it when it goes.
class SocketHandle
{
public:
    SocketHandle() = default;
    explicit SocketHandle(int fd)
        : mFd(fd)
    {
    }
    ~SocketHandle();

    SocketHandle(SocketHandle&& other) noexcept;
    SocketHandle& operator=(SocketHandle&& other) noexcept;
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;

    int get() const { return mFd; }
    bool isValid() const { return mFd >= 0; }
    void reset(int fd = -1);

private:
    int mFd = -1;
};
