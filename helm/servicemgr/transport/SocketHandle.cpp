#include "SocketHandle.h"

#include <unistd.h>

#include <utility>

SocketHandle::~SocketHandle()
{
    reset();
}

SocketHandle::SocketHandle(SocketHandle&& other) noexcept
    : mFd(std::exchange(other.mFd, -1))
{
}

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept
{
    if (this != &other)
        reset(std::exchange(other.mFd, -1));
    return *this;
}

void SocketHandle::reset(int fd)
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = fd;
}
