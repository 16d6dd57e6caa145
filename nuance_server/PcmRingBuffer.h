#pragma once

#include <QtGlobal>

#include <memory>
#include <mutex>

// The fixed-size ring of signed 16-bit samples between the speech engine's output callback
// and playback. Storage is allocated once; append and take never allocate and copy with at
// most two block copies each. A chunk is stored or taken whole or not at all. The ring holds
// at most capacity - 1 samples: an append that would fill it completely is refused.
// Every operation is safe from any thread (one non-recursive mutex).
class PcmRingBuffer
{
public:
    explicit PcmRingBuffer(qint32 capacity);

    PcmRingBuffer(const PcmRingBuffer&) = delete;
    PcmRingBuffer& operator=(const PcmRingBuffer&) = delete;

    // False (and nothing stored) when count + held would reach the capacity.
    bool append(const qint16* samples, unsigned long count);
    // False (and nothing taken) when fewer than `count` samples are held.
    bool take(qint16* destination, unsigned long count);

    // Drops every held sample.
    void clear();

    unsigned long count() const;
    qint32 capacity() const { return mCapacity; }

private:
    const qint32 mCapacity;
    std::unique_ptr<qint16[]> mStorage;
    qint32 mWritePosition = 0;
    qint32 mReadPosition = 0;
    qint32 mCount = 0;
    mutable std::mutex mMutex;
};
