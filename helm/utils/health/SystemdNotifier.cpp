#include "SystemdNotifier.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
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

SystemdNotifier::~SystemdNotifier() = default;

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
        [] {
            QByteArray state = "READY=1";
            {
                std::lock_guard<std::mutex> lock(statusMutex());
                if (!statusLine().isEmpty())
                    state += '\n' + statusLine();
            }
            if (notify(state))
                gReadySent.store(true);
        },
        Qt::QueuedConnection);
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
    if (gReadySent.exchange(false))
        notify("STOPPING=1");
}
