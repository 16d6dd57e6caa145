#include "HttpConnection.h"

#include <cerrno>
#include <sys/socket.h>

#include <algorithm>

namespace {

constexpr size_t kReceiveChunk = 16 * 1024;
// A buffer that grew for a large request is released once it is parsed.
constexpr size_t kKeptCapacity = 16 * 1024;

} // namespace

HttpConnection::HttpConnection(SocketHandle socket, std::string address, const HttpRequestParser::Limits& limits)
    : mSocket(std::move(socket))
    , mAddress(std::move(address))
    , mParser(limits)
{
}

bool HttpConnection::receive(size_t limit)
{
    while (unreadSize() < limit) {
        const size_t before = mBuffer.size();
        const size_t wanted = std::min(kReceiveChunk, limit - unreadSize());
        mBuffer.resize(before + wanted);
        ssize_t received;
        do {
            received = ::recv(mSocket.get(), &mBuffer[before], wanted, MSG_DONTWAIT);
        } while (received < 0 && errno == EINTR);
        mBuffer.resize(before + static_cast<size_t>(std::max<ssize_t>(received, 0)));
        if (received == 0)
            return false;
        if (received < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

HttpRequest HttpConnection::takeRequest()
{
    HttpRequest request = std::move(mParser.request());
    mConsumed += mParser.requestBytes();
    mParser.reset();
    compact();
    return request;
}

void HttpConnection::compact()
{
    mBuffer.erase(0, mConsumed);
    mConsumed = 0;
    if (mBuffer.capacity() > kKeptCapacity)
        mBuffer.shrink_to_fit();
}

HttpConnection::Flush HttpConnection::send(std::string bytes)
{
    if (mSent == mOutput.size()) {
        mOutput = std::move(bytes);
        mSent = 0;
    } else {
        mOutput += bytes;
    }
    return flush();
}

HttpConnection::Flush HttpConnection::flush()
{
    while (mSent < mOutput.size()) {
        const ssize_t sent = ::send(mSocket.get(), mOutput.data() + mSent, mOutput.size() - mSent,
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK ? Flush::Pending : Flush::Failed;
        mSent += static_cast<size_t>(sent);
    }
    mOutput.clear();
    mOutput.shrink_to_fit();
    mSent = 0;
    return Flush::Done;
}

void HttpConnection::sendNow(const std::string& bytes)
{
    ssize_t sent;
    do {
        sent = ::send(mSocket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
}
