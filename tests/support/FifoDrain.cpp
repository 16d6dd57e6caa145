#include "FifoDrain.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

FifoDrain::FifoDrain(const QString& path, int bytesPerSecond)
    : mBytesPerSecond(bytesPerSecond)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkfifo(name.constData(), 0600) != 0)
        return;
    // Non-blocking, so that opening does not wait for the writer.
    mFd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (mFd < 0)
        return;
    mPipeSize = ::fcntl(mFd, F_SETPIPE_SZ, 4096);
    if (mPipeSize < 0)
        mPipeSize = ::fcntl(mFd, F_GETPIPE_SZ);
    mThread = std::thread([this] { run(); });
}

FifoDrain::~FifoDrain()
{
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    if (mFd >= 0)
        ::close(mFd);
}

QByteArray FifoDrain::bytes() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mBytes;
}

void FifoDrain::run()
{
    using Clock = std::chrono::steady_clock;
    // Pacing restarts with each stream: a device that was idle gives no credit.
    bool streaming = false;
    Clock::time_point start;
    qint64 streamed = 0;
    char buffer[4096];
    while (!mStop) {
        qint64 allowed = sizeof buffer;
        if (streaming) {
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            // One small chunk ahead, like a device's period.
            allowed = static_cast<qint64>(seconds * mBytesPerSecond) + 1024 - streamed;
        }
        if (allowed <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        pollfd poller{mFd, POLLIN, 0};
        if (::poll(&poller, 1, 5) <= 0 || !(poller.revents & POLLIN)) {
            // Nothing to read although the pace allows it: the stream has ended.
            if (streaming && allowed > 2048)
                streaming = false;
            if (poller.revents & POLLHUP)
                std::this_thread::sleep_for(std::chrono::milliseconds(5)); // no writer yet or any more
            continue;
        }
        // Counted before the read takes the bytes: the writer can only see the room they leave
        // (and, at the end, finish its drain) once they count as played. This thread is the
        // only reader, so a read of what is waiting returns all of it.
        int waiting = 0;
        if (::ioctl(mFd, FIONREAD, &waiting) != 0 || waiting <= 0)
            continue;
        const qint64 wanted = std::min<qint64>({allowed, waiting, qint64(sizeof buffer)});
        mConsumed += wanted;
        const ssize_t got = ::read(mFd, buffer, static_cast<size_t>(wanted));
        if (got != wanted)
            mConsumed -= wanted - std::max<ssize_t>(got, 0);
        if (got <= 0)
            continue;
        if (!streaming) {
            streaming = true;
            start = Clock::now();
            streamed = 0;
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mBytes.append(buffer, static_cast<int>(got));
        }
        streamed += got;
    }
}
