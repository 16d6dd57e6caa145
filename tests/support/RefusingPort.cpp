#include "RefusingPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

RefusingPort::RefusingPort()
    : mFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (mFd >= 0 && ::bind(mFd, reinterpret_cast<const sockaddr*>(&address), length) == 0
        && ::getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        mPort = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    if (mFd >= 0)
        ::close(mFd);
}
