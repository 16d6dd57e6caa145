#include "PcmRingBuffer.h"

#include <algorithm>

PcmRingBuffer::PcmRingBuffer(qint32 capacity)
    : mCapacity(std::max<qint32>(capacity, 1))
    , mStorage(new qint16[static_cast<size_t>(mCapacity)])
{
    std::lock_guard<std::mutex> lock(mMutex);
    mWritePosition = 0;
    mReadPosition = 0;
    mCount = 0;
}

bool PcmRingBuffer::append(const qint16* samples, unsigned long count)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Compared in unsigned long so that a huge count cannot wrap into "fits".
    if (static_cast<unsigned long>(mCount) + count >= static_cast<unsigned long>(mCapacity))
        return false;
    if (count == 0)
        return true;
    const auto n = static_cast<qint32>(count);
    const qint32 room = mCapacity - mWritePosition;
    if (n < room) {
        std::copy_n(samples, n, mStorage.get() + mWritePosition);
        mWritePosition += n;
    } else {
        std::copy_n(samples, room, mStorage.get() + mWritePosition);
        std::copy_n(samples + room, n - room, mStorage.get());
        mWritePosition = n - room;
    }
    mCount += n;
    return true;
}

bool PcmRingBuffer::take(qint16* destination, unsigned long count)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (static_cast<unsigned long>(mCount) < count)
        return false;
    if (count == 0)
        return true;
    const auto n = static_cast<qint32>(count);
    const qint32 tail = mCapacity - mReadPosition;
    if (n < tail) {
        std::copy_n(mStorage.get() + mReadPosition, n, destination);
        mReadPosition += n;
    } else {
        std::copy_n(mStorage.get() + mReadPosition, tail, destination);
        std::copy_n(mStorage.get(), n - tail, destination + tail);
        mReadPosition = n - tail;
    }
    mCount -= n;
    // An utterance is taken whole once it is spoken: starting the next one at the front keeps
    // the pages in use to those of the longest utterance, where running round the ring would
    // make every one of its pages resident after a few minutes of speech.
    if (mCount == 0) {
        mWritePosition = 0;
        mReadPosition = 0;
    }
    return true;
}

void PcmRingBuffer::clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mWritePosition = 0;
    mReadPosition = 0;
    mCount = 0;
}

unsigned long PcmRingBuffer::count() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<unsigned long>(mCount);
}
