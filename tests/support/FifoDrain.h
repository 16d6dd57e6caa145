#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// The reading end of a FIFO that an ALSA file plugin writes into, drained at the pace of a
// real device: `bytesPerSecond` after the first byte. The pipe is shrunk to one page, so
// that the writer can run at most that far ahead of what has been "played".
class FifoDrain
{
public:
    FifoDrain(const QString& path, int bytesPerSecond);
    ~FifoDrain();

    bool isOpen() const { return mFd >= 0; }
    qint64 consumed() const { return mConsumed.load(); }
    QByteArray bytes() const;
    int pipeSize() const { return mPipeSize; }

private:
    void run();

    int mFd = -1;
    int mPipeSize = 0;
    const int mBytesPerSecond;
    std::atomic<bool> mStop{false};
    std::atomic<qint64> mConsumed{0};
    mutable std::mutex mMutex;
    QByteArray mBytes;
    std::thread mThread;
};
