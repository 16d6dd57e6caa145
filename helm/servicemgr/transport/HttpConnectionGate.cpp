#include "HttpConnectionGate.h"

#include "HttpRequestFraming.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

#include <algorithm>

namespace {

// Accepting in rounds keeps a connect flood from starving the reads.
constexpr int kAcceptsPerRound = 64;
// A refused client gets this long to take the answer; its late bytes are read and dropped.
constexpr std::chrono::milliseconds kLinger{1000};
constexpr size_t kMaxDiscardedBytes = 4 * 1024 * 1024;
constexpr size_t kMaxDraining = 64;
constexpr size_t kChunkFraming = 4096;
// Large requests leave freed memory in the workers' heaps; hand it back now and then.
constexpr size_t kLargeBuffer = 32 * 1024;
constexpr std::chrono::seconds kTrimInterval{1};
constexpr int kIdlePollMs = 1000;

const char* reasonPhrase(int status)
{
    switch (status) {
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

std::string addressText(const sockaddr_storage& peer, int* port)
{
    char text[INET6_ADDRSTRLEN] = {};
    *port = 0;
    if (peer.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
        *port = ntohs(v4->sin_port);
    } else if (peer.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
        *port = ntohs(v6->sin6_port);
    }
    return text;
}

struct AddressInfoDeleter
{
    void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

} // namespace

HttpConnectionGate::HttpConnectionGate(const Limits& limits, Dispatch dispatch, RefusalBody refusalBody)
    : mLimits(limits)
    , mDispatch(std::move(dispatch))
    , mRefusalBody(std::move(refusalBody))
    , mWake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    , mLastTrim(Clock::now())
{
}

HttpConnectionGate::~HttpConnectionGate()
{
    stop();
}

bool HttpConnectionGate::listen(const std::string& host, int port, std::string* error)
{
    if (port < 0 || port > 65535) {
        *error = "the port is out of range (0-65535)";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints,
                                       &found);
    if (resolved != 0) {
        *error = ::gai_strerror(resolved);
        return false;
    }
    const std::unique_ptr<addrinfo, AddressInfoDeleter> addresses(found);
    *error = "no usable address";
    for (const addrinfo* candidate = addresses.get(); candidate; candidate = candidate->ai_next) {
        SocketHandle socket(::socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                     candidate->ai_protocol));
        // SO_REUSEADDR only lets a restart bind past connections in TIME_WAIT; unlike
        // SO_REUSEPORT it never lets a second process listen on the same port.
        const int yes = 1;
        if (!socket.isValid() || ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) != 0
            || ::bind(socket.get(), candidate->ai_addr, candidate->ai_addrlen) != 0
            || ::listen(socket.get(), SOMAXCONN) != 0) {
            *error = std::strerror(errno);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof(bound);
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &length);
        addressText(bound, &mPort);
        mListenSocket = std::move(socket);
        error->clear();
        return true;
    }
    return false;
}

bool HttpConnectionGate::start(std::string* reason)
{
    if (mThread.joinable() || !mListenSocket.isValid())
        return true;
    mRunning = true;
    try {
        mThread = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        mRunning = false;
        if (reason)
            *reason = error.what();
        return false;
    }
    return true;
}

void HttpConnectionGate::stop()
{
    {
        std::lock_guard<std::mutex> lock(mInboxMutex);
        mStopping = true;
    }
    const uint64_t one = 1;
    if (::write(mWake.get(), &one, sizeof(one)) < 0) {
        // The counter is far from full; nothing to do.
    }
    if (mThread.joinable())
        mThread.join();
    mListenSocket.reset();
    mRunning = false;
}

void HttpConnectionGate::finished(std::unique_ptr<HttpConnection> connection, bool keepOpen)
{
    {
        std::lock_guard<std::mutex> lock(mInboxMutex);
        if (!mStopping) {
            mInbox.emplace_back(std::move(connection), keepOpen);
            const uint64_t one = 1;
            if (::write(mWake.get(), &one, sizeof(one)) < 0) {
                // As in stop().
            }
            return;
        }
    }
    --mOpenCount;
    // Closed here, outside the lock: the gate no longer counts it.
}

void HttpConnectionGate::run()
{
    std::vector<pollfd> fds;
    std::vector<std::list<Waiting>::iterator> waiting;
    std::vector<std::list<Draining>::iterator> draining;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mInboxMutex);
            if (mStopping)
                break;
        }
        fds.clear();
        waiting.clear();
        draining.clear();
        fds.push_back({mWake.get(), POLLIN, 0});
        fds.push_back({mListenSocket.get(), static_cast<short>(Clock::now() < mAcceptPausedUntil ? 0 : POLLIN), 0});
        for (auto it = mWaiting.begin(); it != mWaiting.end(); ++it) {
            fds.push_back({it->connection->socket(), POLLIN, 0});
            waiting.push_back(it);
        }
        for (auto it = mDraining.begin(); it != mDraining.end(); ++it) {
            fds.push_back({it->connection->socket(), POLLIN, 0});
            draining.push_back(it);
        }
        const int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs());
        if (ready < 0 && errno != EINTR)
            break;
        // Draining first: a refusal while reading may close the oldest draining connection.
        size_t index = 2 + waiting.size();
        for (const auto& it : draining) {
            if (fds[index++].revents != 0)
                drain(it);
        }
        index = 2;
        for (const auto& it : waiting) {
            if (fds[index++].revents != 0)
                readFrom(it);
        }
        if (fds[0].revents != 0) {
            uint64_t count = 0;
            while (::read(mWake.get(), &count, sizeof(count)) > 0) {
            }
            takeFinished();
        }
        if (fds[1].revents != 0)
            acceptPending();
        expire();
        trimMemory();
    }
    mListenSocket.reset();
    mDraining.clear();
    // Connections being answered are counted off as their workers hand them back.
    mOpenCount -= static_cast<int>(mWaiting.size());
    mWaiting.clear();
    std::vector<std::pair<std::unique_ptr<HttpConnection>, bool>> late;
    {
        std::lock_guard<std::mutex> lock(mInboxMutex);
        mStopping = true; // also when poll() failed: workers close what they hand back
        late.swap(mInbox);
    }
    mOpenCount -= static_cast<int>(late.size());
    mRunning = false;
}

int HttpConnectionGate::pollTimeoutMs() const
{
    auto next = Clock::now() + std::chrono::milliseconds(kIdlePollMs);
    for (const Waiting& entry : mWaiting)
        next = std::min(next, entry.connection->deadline());
    for (const Draining& entry : mDraining)
        next = std::min(next, entry.connection->deadline());
    if (mAcceptPausedUntil > Clock::now())
        next = std::min(next, mAcceptPausedUntil);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    // Round up, so a deadline is past when the wait ends.
    return static_cast<int>(std::max<long long>(0, left + 1));
}

void HttpConnectionGate::takeFinished()
{
    std::vector<std::pair<std::unique_ptr<HttpConnection>, bool>> done;
    {
        std::lock_guard<std::mutex> lock(mInboxMutex);
        done.swap(mInbox);
    }
    for (auto& entry : done) {
        std::unique_ptr<HttpConnection>& connection = entry.first;
        mTrimWanted = mTrimWanted || connection->bufferCapacity() > kLargeBuffer;
        if (!entry.second) {
            release(std::move(connection));
            continue;
        }
        connection->compact();
        const bool pipelined = connection->unreadSize() > 0;
        connection->setDeadline(Clock::now() + (pipelined ? mLimits.requestDeadline : mLimits.keepAlive));
        Waiting next;
        next.connection = std::move(connection);
        next.reading = pipelined;
        mWaiting.push_back(std::move(next));
        if (pipelined)
            examine(std::prev(mWaiting.end()), true);
    }
}

void HttpConnectionGate::acceptPending()
{
    for (int round = 0; round < kAcceptsPerRound; ++round) {
        sockaddr_storage peer{};
        socklen_t length = sizeof(peer);
        SocketHandle socket(
            ::accept4(mListenSocket.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket.isValid()) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                mAcceptPausedUntil = Clock::now() + std::chrono::milliseconds(100);
            return;
        }
        int port = 0;
        const std::string address = addressText(peer, &port);
        admit(std::move(socket), address, port);
    }
}

void HttpConnectionGate::admit(SocketHandle socket, const std::string& address, int port)
{
    // Answers go out in more than one write; without this, delayed ACKs add ~40 ms.
    const int yes = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    auto connection = std::make_unique<HttpConnection>(std::move(socket), address, port);
    if (!makeRoom(address)) {
        refuse(std::move(connection), 503, false);
        return;
    }
    ++mOpenPerAddress[address];
    ++mOpen;
    ++mOpenCount;
    connection->setDeadline(Clock::now() + mLimits.requestDeadline);
    Waiting entry;
    entry.connection = std::move(connection);
    entry.reading = true;
    mWaiting.push_back(std::move(entry));
}

bool HttpConnectionGate::makeRoom(const std::string& address)
{
    const auto count = mOpenPerAddress.find(address);
    if (count != mOpenPerAddress.end() && count->second >= mLimits.perAddress && !evictOldest(&address))
        return false;
    return mOpen < mLimits.total || evictOldest(nullptr);
}

bool HttpConnectionGate::evictOldest(const std::string* address)
{
    for (auto it = mWaiting.begin(); it != mWaiting.end(); ++it) {
        if (!address || it->connection->address() == *address) {
            std::unique_ptr<HttpConnection> evicted = std::move(it->connection);
            mWaiting.erase(it);
            release(std::move(evicted));
            return true;
        }
    }
    return false;
}

size_t HttpConnectionGate::bufferLimit() const
{
    // Chunk lines add a little to a chunked body.
    return mLimits.maxHeaderBytes + 2 * mLimits.maxBodyBytes + kChunkFraming;
}

void HttpConnectionGate::readFrom(std::list<Waiting>::iterator it)
{
    HttpConnection& connection = *it->connection;
    const bool clientOpen = connection.receive(bufferLimit());
    if (!it->reading && connection.unreadSize() > 0) {
        it->reading = true;
        connection.setDeadline(Clock::now() + mLimits.requestDeadline);
    }
    examine(it, clientOpen);
}

void HttpConnectionGate::examine(std::list<Waiting>::iterator it, bool clientOpen)
{
    HttpConnection& connection = *it->connection;
    if (clientOpen && it->neededBytes > connection.unreadSize())
        return; // the rest of a body of known length is still on its way
    const HttpRequestFraming::Result framing = HttpRequestFraming::examine(connection.unread(), connection.unreadSize(),
                                                                           mLimits.maxBodyBytes, mLimits.maxHeaderBytes,
                                                                           it->searched);
    it->searched = framing.searched;
    it->neededBytes = framing.neededBytes;
    switch (framing.verdict) {
    case HttpRequestFraming::Verdict::Complete:
        dispatch(it);
        return;
    case HttpRequestFraming::Verdict::BodyTooLarge:
    case HttpRequestFraming::Verdict::HeadersTooLarge: {
        std::unique_ptr<HttpConnection> refused = std::move(it->connection);
        mWaiting.erase(it);
        refuse(std::move(refused), framing.verdict == HttpRequestFraming::Verdict::BodyTooLarge ? 413 : 431, true);
        return;
    }
    case HttpRequestFraming::Verdict::Incomplete:
        break;
    }
    if (!clientOpen || connection.unreadSize() >= bufferLimit()) {
        std::unique_ptr<HttpConnection> closed = std::move(it->connection);
        mWaiting.erase(it);
        if (clientOpen)
            refuse(std::move(closed), 413, true);
        else
            release(std::move(closed));
        return;
    }
    if (framing.wantsContinue && !it->continued) {
        it->continued = true;
        connection.sendNow("HTTP/1.1 100 Continue\r\n\r\n");
    }
}

void HttpConnectionGate::dispatch(std::list<Waiting>::iterator it)
{
    std::unique_ptr<HttpConnection> connection = std::move(it->connection);
    mWaiting.erase(it);
    mDispatch(std::move(connection));
}

void HttpConnectionGate::refuse(std::unique_ptr<HttpConnection> connection, int status, bool counted)
{
    const std::string body = mRefusalBody ? mRefusalBody(status) : std::string();
    connection->sendNow("HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status)
                        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
                        + "\r\nConnection: close\r\n\r\n" + body);
    ::shutdown(connection->socket(), SHUT_WR);
    if (counted) {
        --mOpenCount;
        --mOpen;
        if (--mOpenPerAddress[connection->address()] <= 0)
            mOpenPerAddress.erase(connection->address());
    }
    mTrimWanted = mTrimWanted || connection->bufferCapacity() > kLargeBuffer;
    connection->compact();
    connection->setDeadline(Clock::now() + kLinger);
    if (mDraining.size() >= kMaxDraining)
        mDraining.pop_front();
    Draining entry;
    entry.connection = std::move(connection);
    mDraining.push_back(std::move(entry));
}

void HttpConnectionGate::drain(std::list<Draining>::iterator it)
{
    char scratch[16 * 1024];
    for (;;) {
        const ssize_t received = ::recv(it->connection->socket(), scratch, sizeof(scratch), MSG_DONTWAIT);
        if (received > 0) {
            it->discarded += static_cast<size_t>(received);
            if (it->discarded < kMaxDiscardedBytes)
                continue;
        } else if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        mDraining.erase(it);
        return;
    }
}

void HttpConnectionGate::release(std::unique_ptr<HttpConnection> connection)
{
    --mOpenCount;
    --mOpen;
    if (--mOpenPerAddress[connection->address()] <= 0)
        mOpenPerAddress.erase(connection->address());
}

void HttpConnectionGate::expire()
{
    const auto now = Clock::now();
    for (auto it = mWaiting.begin(); it != mWaiting.end();) {
        if (it->connection->deadline() > now) {
            ++it;
            continue;
        }
        std::unique_ptr<HttpConnection> late = std::move(it->connection);
        it = mWaiting.erase(it);
        release(std::move(late));
    }
    mDraining.remove_if([now](const Draining& entry) { return entry.connection->deadline() <= now; });
}

void HttpConnectionGate::trimMemory()
{
    const auto now = Clock::now();
    if (!mTrimWanted || now - mLastTrim < kTrimInterval)
        return;
    mTrimWanted = false;
    mLastTrim = now;
    ::malloc_trim(0);
}
