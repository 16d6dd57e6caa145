#pragma once

#include "HttpRequestParser.h"
#include "SocketHandle.h"

#include <chrono>
#include <string>

// One accepted client connection as the connection gate holds it: the bytes received and
// their parser, and the answer being written. Never blocks. Used on the gate's thread only.
class HttpConnection
{
public:
    using Clock = std::chrono::steady_clock;
    enum class Flush { Done, Pending, Failed };

    HttpConnection(SocketHandle socket, std::string address, const HttpRequestParser::Limits& limits);

    int socket() const { return mSocket.get(); }
    const std::string& address() const { return mAddress; }

    // Reads what the socket holds, at most until `limit` unread bytes are buffered. False once
    // the client has closed its side or the socket failed.
    bool receive(size_t limit);
    // Parses the buffered bytes of the request at the head of the connection.
    HttpRequestParser::State parse() { return mParser.parse(unread(), unreadSize()); }
    const HttpRequestParser& parser() const { return mParser; }
    // After a Complete parse: the request, leaving what the client sent after it buffered.
    HttpRequest takeRequest();
    size_t unreadSize() const { return mBuffer.size() - mConsumed; }
    size_t bufferCapacity() const { return mBuffer.capacity(); }

    // Sends as much of `bytes` (after what is still unsent) as the socket takes now.
    Flush send(std::string bytes);
    Flush flush();
    // Best effort, for the gate's own last words before it closes a connection.
    void sendNow(const std::string& bytes);

    // Since when the connection has been waiting for its request.
    Clock::time_point waitingSince() const { return mWaitingSince; }
    void setWaitingSince(Clock::time_point since) { mWaitingSince = since; }
    Clock::time_point deadline() const { return mDeadline; }
    void setDeadline(Clock::time_point deadline) { mDeadline = deadline; }

    // Whether the connection closes once the answer to the request taken last is written.
    bool closesAfterAnswer() const { return mClosesAfterAnswer; }
    void setClosesAfterAnswer(bool closes) { mClosesAfterAnswer = closes; }
    int answered() const { return mAnswered; }
    void countAnswer() { ++mAnswered; }
    // "100 Continue" was sent for the request being read.
    bool continueSent = false;

private:
    const char* unread() const { return mBuffer.data() + mConsumed; }
    void compact();

    SocketHandle mSocket;
    std::string mAddress;
    HttpRequestParser mParser;
    std::string mBuffer;
    size_t mConsumed = 0;
    std::string mOutput;
    size_t mSent = 0;
    Clock::time_point mDeadline = Clock::now();
    Clock::time_point mWaitingSince = Clock::now();
    bool mClosesAfterAnswer = false;
    int mAnswered = 0;
};
