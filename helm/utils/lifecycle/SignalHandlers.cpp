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

// Self-pipe: the handler only writes one byte (async-signal-safe); the main thread's event
// loop reads it and quits.
int gPipe[2] = {-1, -1};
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

bool installHandler(int signalNumber)
{
    struct sigaction action
    {
    };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signalNumber, &action, nullptr) == 0;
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

    installHandler(SIGTERM);
    installHandler(SIGINT);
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
