#pragma once

#include <QtGlobal>

// A loopback TCP port held bound but never listening: connections to it are refused for as
// long as the object lives, and no other process can take the port meanwhile.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    // 0 when no port could be held.
    quint16 port() const { return mPort; }

private:
    int mFd;
    quint16 mPort = 0;
};
