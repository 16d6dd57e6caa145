#include "SystemdNotifier.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

std::mutex& statusMutex()
{
    static std::mutex mutex;
    return mutex;
}

QByteArray& statusLine()
{
    static QByteArray line;
    return line;
}

std::atomic<bool> gReadySent{false};

// A supervisor whose queue is full at the moment READY=1 or STOPPING=1 goes out would lose
// it, and kill the service at its start time-out: these are sent again until delivered or
// until this has passed.
constexpr qint64 kRetryForMs = 5000;
constexpr int kRetryEveryMs = 50;
// STOPPING=1 holds up the end of the process meanwhile, which must stay within a second.
constexpr qint64 kStoppingRetryForMs = 500;

class Socket
{
public:
    Socket()
        : mFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
    }
    ~Socket()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return mFd; }

private:
    int mFd;
};

} // namespace

SystemdNotifier::SystemdNotifier(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("SystemdNotifier"));
    connect(&mWatchdog, SIGNAL(timeout()), this, SLOT(ping()));
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), SIGNAL(aboutToQuit()), this, SLOT(stopping()));
}

SystemdNotifier::~SystemdNotifier()
{
    if (mStoppingRetry.joinable())
        mStoppingRetry.join();
}

bool SystemdNotifier::notify(const QByteArray& state)
{
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (!path || (path[0] != '/' && path[0] != '@'))
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(path);
    if (length >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path, length);
    if (path[0] == '@')
        address.sun_path[0] = '\0'; // an abstract name: not NUL-terminated, its length counts
    const auto addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length
                                                      + (path[0] == '/' ? 1 : 0));

    const Socket socket;
    if (socket.fd() < 0)
        return false;
    // Never waits for a supervisor whose queue is full: a lost ping is sent again at the
    // next interval, a main thread blocked here would not be.
    const ssize_t sent = ::sendto(socket.fd(), state.constData(), static_cast<size_t>(state.size()),
                                  MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address),
                                  addressLength);
    return sent == state.size();
}

void SystemdNotifier::setStatus(const QString& text)
{
    QByteArray line = "STATUS=" + text.toUtf8();
    line.replace('\n', ' ');
    {
        std::lock_guard<std::mutex> lock(statusMutex());
        statusLine() = line;
    }
    notify(line);
}

void SystemdNotifier::notifyReadyAfter(QObject* context)
{
    QMetaObject::invokeMethod(
        context,
        [context] {
            QByteArray state = "READY=1";
            {
                std::lock_guard<std::mutex> lock(statusMutex());
                if (!statusLine().isEmpty())
                    state += '\n' + statusLine();
            }
            // Marked before it is delivered: a stop that overtakes it still says so.
            gReadySent.store(true);
            deliver(context, state, QDeadlineTimer(kRetryForMs));
        },
        Qt::QueuedConnection);
}

void SystemdNotifier::deliver(QObject* context, const QByteArray& state, const QDeadlineTimer& deadline)
{
    if (notify(state) || deadline.hasExpired() || !hasNotifySocket())
        return;
    QTimer::singleShot(kRetryEveryMs, context, [context, state, deadline] { deliver(context, state, deadline); });
}

bool SystemdNotifier::hasNotifySocket()
{
    const char* path = std::getenv("NOTIFY_SOCKET");
    return path && (path[0] == '/' || path[0] == '@');
}

bool SystemdNotifier::startWatchdog()
{
    const QByteArray pid = qgetenv("WATCHDOG_PID");
    if (!pid.isEmpty() && pid.toLongLong() != static_cast<long long>(::getpid()))
        return false;
    bool ok = false;
    const qint64 usec = qgetenv("WATCHDOG_USEC").toLongLong(&ok);
    if (!ok || usec <= 0)
        return false;
    mWatchdog.start(static_cast<int>(std::max<qint64>(1, std::min<qint64>(usec / 2000, INT32_MAX))));
    return true;
}

void SystemdNotifier::ping()
{
    notify("WATCHDOG=1");
}

void SystemdNotifier::stopping()
{
    if (!gReadySent.exchange(false) || !hasNotifySocket() || notify("STOPPING=1"))
        return;
    // The event loops are ending: a thread of its own retries while the process shuts down,
    // and the process waits for it no longer than a stop may take anyway.
    try {
        mStoppingRetry = std::thread([] {
            const QDeadlineTimer deadline(kStoppingRetryForMs);
            while (!notify("STOPPING=1") && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(kRetryEveryMs));
        });
    } catch (const std::system_error&) {
        // No thread to spare: the one attempt above was all.
    }
}
