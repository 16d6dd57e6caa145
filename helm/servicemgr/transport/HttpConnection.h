#pragma once

#include "SocketHandle.h"

#include <httplib.h>

#include <chrono>
#include <string>

// One accepted client connection, as the HTTP parser's stream. The connection gate reads a
// whole request into the buffer before a worker parses it, so reading normally never waits
// on the client; should the parser want more than the gate framed, the socket is read until
// the request's deadline and no longer. Answers are written with a per-write time limit.
// Used by one thread at a time: the gate's, then a worker's, then the gate's again.
class HttpConnection : public httplib::Stream
{
public:
    using Clock = std::chrono::steady_clock;

    HttpConnection(SocketHandle socket, std::string address, int port);
    ~HttpConnection() override;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return mSocket.get(); }

    const std::string& address() const { return mAddress; }

    // Reads what the socket holds into the buffer, at most until the buffer holds `limit`
    // unread bytes. False once the client has closed its side or the socket failed.
    bool receive(size_t limit);
    // Bytes received and not yet parsed.
    const char* unread() const { return mBuffer.data() + mConsumed; }
    size_t unreadSize() const { return mBuffer.size() - mConsumed; }
    // Drops what was parsed; gives the memory of a large request back.
    void compact();
    size_t bufferCapacity() const { return mBuffer.capacity(); }

    Clock::time_point deadline() const { return mDeadline; }
    void setDeadline(Clock::time_point deadline) { mDeadline = deadline; }

    // Requests answered on this connection.
    int answered() const { return mAnswered; }
    void countAnswer() { ++mAnswered; }

    // Best effort, never blocks: for the gate's own short answers.
    void sendNow(const std::string& bytes);

private:
    SocketHandle mSocket;
    std::string mAddress;
    int mPort;
    std::string mBuffer;
    size_t mConsumed = 0;
    Clock::time_point mDeadline = Clock::now();
    int mAnswered = 0;
};
