#include "HttpConnectionGate.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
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
// A client that does not take its answer within this is cut off.
constexpr std::chrono::milliseconds kWriteDeadline{5000};
// A connection over a cap gives way only once it has had this long to send its request:
// callers that connect together from one address do not push each other out between their
// connect and their first byte (longer for one that has sent nothing yet: it holds no
// buffer). Past kHardCapFactor times a cap the oldest that has sent part of a request gives
// way at once.
constexpr std::chrono::milliseconds kEvictionGrace{250};
constexpr std::chrono::milliseconds kSilentEvictionGrace{1000};
constexpr int kHardCapFactor = 4;
// Connections that have sent nothing hold no buffer: many callers connecting at once may
// all be between their connect and their first byte.
constexpr int kSilentHardCapFactor = 64;
// At stop, answers already given get this long to reach their clients.
constexpr std::chrono::milliseconds kStopFlush{1000};
// Chunk lines on top of a chunked body.
constexpr size_t kChunkFraming = 4096;
// Large requests leave freed memory in the heap; hand it back now and then.
constexpr size_t kLargeBuffer = 32 * 1024;
constexpr std::chrono::seconds kTrimInterval{1};
constexpr int kIdlePollMs = 1000;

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

// Every queued request keeps its connection open: the soft limit of descriptors (1024 under
// systemd by default, kept low only for select()) must not be what refuses honest callers.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void wake(int fd)
{
    const uint64_t one = 1;
    if (::write(fd, &one, sizeof(one)) < 0) {
        // The counter is far from full; nothing to do.
    }
}

} // namespace

HttpConnectionGate::HttpConnectionGate(const Limits& limits, Dispatch dispatch, Refusal refusal)
    : mLimits(limits)
    , mDispatch(std::move(dispatch))
    , mRefusal(std::move(refusal))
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
        raiseDescriptorLimit();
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
    wake(mWake.get());
    if (mThread.joinable())
        mThread.join();
    mListenSocket.reset();
    mRunning = false;
}

void HttpConnectionGate::answer(ConnectionId id, HttpResponse response)
{
    // Also on the gate's own thread: written in the same round, once the connection that asked
    // is no longer being looked at.
    std::lock_guard<std::mutex> lock(mInboxMutex);
    mInbox.emplace_back(id, std::move(response));
    wake(mWake.get());
}

void HttpConnectionGate::run()
{
    std::vector<pollfd> fds;
    std::vector<std::list<Connection>::iterator> polled;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mInboxMutex);
            if (mStopping)
                break;
        }
        fds.clear();
        polled.clear();
        fds.push_back({mWake.get(), POLLIN, 0});
        fds.push_back({mListenSocket.get(), static_cast<short>(Clock::now() < mAcceptPausedUntil ? 0 : POLLIN), 0});
        // Draining first: a refusal while reading may close the oldest draining connection.
        for (auto* list : {&mDraining, &mWriting, &mWaiting}) {
            const short events = list == &mWriting ? POLLOUT : POLLIN;
            for (auto it = list->begin(); it != list->end(); ++it) {
                fds.push_back({(*it)->socket(), events, 0});
                polled.push_back(it);
            }
        }
        const size_t draining = mDraining.size();
        const size_t writing = mWriting.size();
        if (::poll(fds.data(), fds.size(), pollTimeoutMs()) < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < polled.size(); ++i) {
            if (fds[i + 2].revents == 0)
                continue;
            if (i < draining) {
                drain(polled[i]);
            } else if (i < draining + writing) {
                const auto it = polled[i];
                const HttpConnection::Flush state = (*it)->flush();
                if (state == HttpConnection::Flush::Pending)
                    continue;
                Connection done = std::move(*it);
                mWriting.erase(it);
                state == HttpConnection::Flush::Done ? finishWrite(std::move(done)) : close(std::move(done));
            } else {
                readFrom(polled[i]);
            }
        }
        if (fds[0].revents != 0) {
            uint64_t count = 0;
            while (::read(mWake.get(), &count, sizeof(count)) > 0) {
            }
        }
        if (fds[1].revents != 0)
            acceptPending();
        takeAnswers();
        expire();
        enforceCaps();
        trimMemory();
    }
    flushAtStop();
    mRunning = false;
}

void HttpConnectionGate::flushAtStop()
{
    mListenSocket.reset();
    mDraining.clear();
    for (auto& connection : mWaiting)
        connection->sendNow(mRefusal(503, "the service is shutting down").serialize(true));
    mOpenCount -= static_cast<int>(mWaiting.size());
    mWaiting.clear();
    mWaitingPerAddress.clear();
    takeAnswers();
    const auto until = Clock::now() + kStopFlush;
    std::vector<pollfd> fds;
    while (!mWriting.empty() && Clock::now() < until) {
        fds.clear();
        for (const auto& connection : mWriting)
            fds.push_back({connection->socket(), POLLOUT, 0});
        ::poll(fds.data(), fds.size(), 50);
        for (auto it = mWriting.begin(); it != mWriting.end();) {
            if ((*it)->flush() == HttpConnection::Flush::Pending) {
                ++it;
                continue;
            }
            close(std::move(*it));
            it = mWriting.erase(it);
        }
    }
    mOpenCount -= static_cast<int>(mWriting.size() + mDispatched.size());
    mWriting.clear();
    mDispatched.clear();
}

int HttpConnectionGate::pollTimeoutMs() const
{
    auto next = Clock::now() + std::chrono::milliseconds(kIdlePollMs);
    for (const auto* list : {&mWaiting, &mWriting, &mDraining}) {
        for (const Connection& connection : *list)
            next = std::min(next, connection->deadline());
    }
    if (mAcceptPausedUntil > Clock::now())
        next = std::min(next, mAcceptPausedUntil);
    if (mOverCap)
        next = std::min(next, Clock::now() + kEvictionGrace / 5);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    // Round up, so a deadline is past when the wait ends.
    return static_cast<int>(std::max<long long>(0, left + 1));
}

void HttpConnectionGate::takeAnswers()
{
    std::vector<std::pair<ConnectionId, HttpResponse>> answers;
    {
        std::lock_guard<std::mutex> lock(mInboxMutex);
        answers.swap(mInbox);
    }
    for (auto& entry : answers)
        deliverAnswer(entry.first, std::move(entry.second));
}

void HttpConnectionGate::deliverAnswer(ConnectionId id, HttpResponse response)
{
    const auto found = mDispatched.find(id);
    if (found == mDispatched.end())
        return;
    Connection connection = std::move(found->second);
    mDispatched.erase(found);
    connection->countAnswer();
    const bool closes = connection->closesAfterAnswer() || connection->answered() >= kMaxRequestsPerConnection;
    connection->setClosesAfterAnswer(closes);
    switch (connection->send(response.serialize(closes))) {
    case HttpConnection::Flush::Done:
        finishWrite(std::move(connection));
        break;
    case HttpConnection::Flush::Pending:
        connection->setDeadline(Clock::now() + kWriteDeadline);
        mWriting.push_back(std::move(connection));
        break;
    case HttpConnection::Flush::Failed:
        close(std::move(connection));
        break;
    }
}

void HttpConnectionGate::finishWrite(Connection connection)
{
    mTrimWanted = mTrimWanted || connection->bufferCapacity() > kLargeBuffer;
    if (connection->closesAfterAnswer()) {
        ::shutdown(connection->socket(), SHUT_WR);
        close(std::move(connection));
        return;
    }
    const bool pipelined = connection->unreadSize() > 0;
    makeRoom(connection->address());
    wait(std::move(connection), pipelined ? mLimits.requestDeadline : mLimits.keepAlive);
    if (pipelined)
        examine(std::prev(mWaiting.end()), true);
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
        admit(std::move(socket), addressText(peer, &port));
    }
}

void HttpConnectionGate::admit(SocketHandle socket, const std::string& address)
{
    // Answers and refusals go out in one write, but a client's request may not; without this,
    // delayed ACKs add ~40 ms.
    const int yes = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    HttpRequestParser::Limits limits;
    limits.maxBodyBytes = mLimits.maxBodyBytes;
    limits.maxHeaderBytes = mLimits.maxHeaderBytes;
    auto connection = std::make_unique<HttpConnection>(std::move(socket), address, limits);
    ++mOpenCount;
    makeRoom(address);
    wait(std::move(connection), mLimits.requestDeadline);
}

void HttpConnectionGate::makeRoom(const std::string& address)
{
    const auto found = mWaitingPerAddress.find(address);
    const int count = found == mWaitingPerAddress.end() ? 0 : found->second;
    const int total = static_cast<int>(mWaiting.size());
    if (count >= kHardCapFactor * mLimits.perAddress)
        evictOldest(&address, count >= kSilentHardCapFactor * mLimits.perAddress);
    if (total >= kHardCapFactor * mLimits.total)
        evictOldest(nullptr, total >= kSilentHardCapFactor * mLimits.total);
}

bool HttpConnectionGate::isOverCap(const HttpConnection& connection) const
{
    const auto count = mWaitingPerAddress.find(connection.address());
    return static_cast<int>(mWaiting.size()) > mLimits.total
        || (count != mWaitingPerAddress.end() && count->second > mLimits.perAddress);
}

void HttpConnectionGate::evictOldest(const std::string* address, bool evenSilent)
{
    auto silent = mWaiting.end();
    for (auto it = mWaiting.begin(); it != mWaiting.end(); ++it) {
        if (address && (*it)->address() != *address)
            continue;
        if ((*it)->unreadSize() > 0) {
            evict(it);
            return;
        }
        if (silent == mWaiting.end())
            silent = it;
    }
    if (evenSilent && silent != mWaiting.end())
        evict(silent);
}

void HttpConnectionGate::evict(std::list<Connection>::iterator it)
{
    // Its whole request may be in the socket by now: then it is taken, not evicted.
    if (readFrom(it))
        refuse(unwait(it), 503, "too many connections waiting for their request");
}

bool HttpConnectionGate::hadItsGrace(const HttpConnection& connection, Clock::time_point now) const
{
    const auto grace = connection.unreadSize() > 0 ? kEvictionGrace : kSilentEvictionGrace;
    return now - connection.waitingSince() >= grace;
}

void HttpConnectionGate::enforceCaps()
{
    if (!mOverCap)
        return;
    const auto now = Clock::now();
    mOverCap = false;
    for (auto it = mWaiting.begin(); it != mWaiting.end();) {
        const auto next = std::next(it);
        if (isOverCap(**it)) {
            if (hadItsGrace(**it, now))
                evict(it);
            else
                mOverCap = true; // look again once its grace is over
        }
        it = next;
    }
}

void HttpConnectionGate::wait(Connection connection, std::chrono::milliseconds deadline)
{
    connection->setDeadline(Clock::now() + deadline);
    connection->setWaitingSince(Clock::now());
    connection->continueSent = false;
    ++mWaitingPerAddress[connection->address()];
    mWaiting.push_back(std::move(connection));
    mOverCap = mOverCap || isOverCap(*mWaiting.back());
}

HttpConnectionGate::Connection HttpConnectionGate::unwait(std::list<Connection>::iterator it)
{
    Connection connection = std::move(*it);
    mWaiting.erase(it);
    if (--mWaitingPerAddress[connection->address()] <= 0)
        mWaitingPerAddress.erase(connection->address());
    return connection;
}

size_t HttpConnectionGate::bufferLimit() const
{
    // Chunk lines add a little to a chunked body.
    return mLimits.maxHeaderBytes + 2 * mLimits.maxBodyBytes + kChunkFraming;
}

bool HttpConnectionGate::readFrom(std::list<Connection>::iterator it)
{
    HttpConnection& connection = **it;
    const bool begun = connection.unreadSize() > 0 || connection.answered() == 0;
    const bool clientOpen = connection.receive(bufferLimit());
    // A kept-alive connection's request has as long as a new connection's from its first byte.
    if (!begun && connection.unreadSize() > 0)
        connection.setDeadline(Clock::now() + mLimits.requestDeadline);
    return examine(it, clientOpen);
}

bool HttpConnectionGate::examine(std::list<Connection>::iterator it, bool clientOpen)
{
    HttpConnection& connection = **it;
    switch (connection.parse()) {
    case HttpRequestParser::State::Complete:
        dispatch(it);
        return false;
    case HttpRequestParser::State::Failed:
        refuse(unwait(it), connection.parser().errorStatus(), connection.parser().errorMessage());
        return false;
    case HttpRequestParser::State::Incomplete:
        break;
    }
    if (!clientOpen) {
        close(unwait(it));
        return false;
    }
    if (connection.unreadSize() >= bufferLimit()) {
        refuse(unwait(it), 413, "request too large");
        return false;
    }
    if (connection.parser().wantsContinue() && !connection.continueSent) {
        connection.continueSent = true;
        connection.sendNow("HTTP/1.1 100 Continue\r\n\r\n");
    }
    return true;
}

void HttpConnectionGate::dispatch(std::list<Connection>::iterator it)
{
    Connection connection = unwait(it);
    HttpRequest request = connection->takeRequest();
    connection->setClosesAfterAnswer(!request.keepAlive);
    const ConnectionId id = ++mNextId;
    mDispatched.emplace(id, std::move(connection));
    mDispatch(id, std::move(request));
}

void HttpConnectionGate::refuse(Connection connection, int status, const std::string& reason)
{
    connection->sendNow(mRefusal(status, reason).serialize(true));
    ::shutdown(connection->socket(), SHUT_WR);
    --mOpenCount;
    mTrimWanted = mTrimWanted || connection->bufferCapacity() > kLargeBuffer;
    connection->setDeadline(Clock::now() + kLinger);
    if (mDraining.size() >= kMaxDraining)
        mDraining.pop_front();
    mDraining.push_back(std::move(connection));
}

void HttpConnectionGate::drain(std::list<Connection>::iterator it)
{
    char scratch[16 * 1024];
    size_t discarded = 0;
    for (;;) {
        const ssize_t received = ::recv((*it)->socket(), scratch, sizeof(scratch), MSG_DONTWAIT);
        if (received > 0) {
            discarded += static_cast<size_t>(received);
            if (discarded < kMaxDiscardedBytes)
                continue;
        } else if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        mDraining.erase(it);
        return;
    }
}

void HttpConnectionGate::close(Connection connection)
{
    --mOpenCount;
    mTrimWanted = mTrimWanted || connection->bufferCapacity() > kLargeBuffer;
}

void HttpConnectionGate::expire()
{
    const auto now = Clock::now();
    for (auto it = mWaiting.begin(); it != mWaiting.end();) {
        HttpConnection& connection = **it;
        if (connection.deadline() > now) {
            ++it;
            continue;
        }
        const auto next = std::next(it);
        // A kept-alive connection with no request begun just closes.
        if (connection.unreadSize() > 0 || connection.answered() == 0)
            refuse(unwait(it), 408, "the request was not complete in time");
        else
            close(unwait(it));
        it = next;
    }
    for (auto it = mWriting.begin(); it != mWriting.end();) {
        if ((*it)->deadline() > now) {
            ++it;
            continue;
        }
        close(std::move(*it));
        it = mWriting.erase(it);
    }
    mDraining.remove_if([now](const Connection& connection) { return connection->deadline() <= now; });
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
