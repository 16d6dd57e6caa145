#include "SignalHandlers.h"

#include "LogLevel.h"
#include "Logger.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Self-pipes: a handler only writes one byte (async-signal-safe); the main thread's event
// loop reads it. Termination has a pipe of its own, as other threads poll it: a stray signal
// must not wake them.
int gPipe[2] = {-1, -1};
int gStrayPipe[2] = {-1, -1};
// Set before the byte is written, so that a waiter woken by the pipe sees it.
std::atomic<bool> gTerminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in a signal handler");

extern "C" void onTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    gTerminationRequested.store(true);
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    ssize_t ignored = ::write(gPipe[1], &byte, 1);
    (void)ignored;
    errno = savedErrno;
}

extern "C" void onStraySignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    ssize_t ignored = ::write(gStrayPipe[1], &byte, 1);
    (void)ignored;
    errno = savedErrno;
}

bool installHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signalNumber, &action, nullptr) == 0;
}

const char* straySignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGHUP:
        return "SIGHUP";
    case SIGUSR1:
        return "SIGUSR1";
    case SIGUSR2:
        return "SIGUSR2";
    case SIGALRM:
        return "SIGALRM";
    default:
        return "?";
    }
}

// Their default action ends the process, and systemd counts an end by SIGHUP as clean, so a
// stray `kill -HUP` would leave the car mute until the next boot. There is nothing to reload
// (the settings are read at start-up), so each is only logged.
void registerStraySignals(QCoreApplication* app)
{
    if (::pipe2(gStrayPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Logger::log(nullptr,
                    QStringLiteral("cannot create the signal pipe; SIGHUP, SIGUSR1, SIGUSR2 and SIGALRM are ignored"),
                    LogLevel::Warn);
        for (const int signalNumber : {SIGHUP, SIGUSR1, SIGUSR2, SIGALRM})
            ::signal(signalNumber, SIG_IGN);
        return;
    }
    auto* notifier = new QSocketNotifier(gStrayPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        unsigned char byte = 0;
        while (::read(gStrayPipe[0], &byte, 1) == 1) {
            const QString text = byte == SIGHUP ? QStringLiteral("%1 received: there is nothing to reload, carrying on")
                                                : QStringLiteral("%1 received and ignored");
            Logger::log(nullptr, text.arg(QLatin1String(straySignalName(byte))), LogLevel::Info);
        }
    });
    for (const int signalNumber : {SIGHUP, SIGUSR1, SIGUSR2, SIGALRM})
        installHandler(signalNumber, onStraySignal);
}

} // namespace

void registerSignalHandlers()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        Logger::logAssert("QCoreApplication::instance()",
                          QStringLiteral("registerSignalHandlers needs the application object"), __FILE__, __LINE__);
        return;
    }
    if (gPipe[0] >= 0)
        return;
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Logger::log(nullptr,
                    QStringLiteral("cannot create the signal pipe; SIGTERM and SIGINT keep their default action"),
                    LogLevel::Error);
        gPipe[0] = gPipe[1] = -1;
        return;
    }

    auto* notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        unsigned char byte = 0;
        int signalNumber = 0;
        while (::read(gPipe[0], &byte, 1) == 1)
            signalNumber = byte;
        if (signalNumber == 0)
            return;
        Logger::log(nullptr, QStringLiteral("signal %1 received, leaving the event loop").arg(signalNumber),
                    LogLevel::Info);
        QCoreApplication::exit(0);
    });

    installHandler(SIGTERM, onTerminationSignal);
    installHandler(SIGINT, onTerminationSignal);
    registerStraySignals(app);
    // A reader that went away (a FIFO behind an ALSA file PCM, a closed socket) is an error
    // for the writer to handle, not a reason for the process to die.
    ::signal(SIGPIPE, SIG_IGN);
}

bool terminationRequested()
{
    return gTerminationRequested.load();
}

int terminationNotifier()
{
    return gPipe[0];
}
