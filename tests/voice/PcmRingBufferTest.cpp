// The sample ring: bounds, wrap-around and whole-or-nothing chunks.
#include "PcmRingBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace {

constexpr qint32 kCapacity = 1320000;

std::vector<qint16> ramp(size_t count, qint16 first = 0)
{
    std::vector<qint16> samples(count);
    std::iota(samples.begin(), samples.end(), first);
    return samples;
}

} // namespace

TEST(PcmRingBuffer, AppendLimits)
{
    struct Case
    {
        unsigned long held;
        unsigned long append;
        bool accepted;
    };
    const Case cases[] = {
        {0, 1319999, true}, {0, 1320000, false}, {1000, 1319000, false}, {1000, 1318999, true},
        {0, 0, true},       {5, 0, true},        {0, ~0ul, false}, // a count that would wrap in a narrower type
    };
    const std::vector<qint16> source = ramp(kCapacity);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "held " << c.held << ", append " << c.append);
        PcmRingBuffer ring(kCapacity);
        ASSERT_TRUE(ring.append(source.data(), c.held));
        EXPECT_EQ(ring.append(source.data(), c.append), c.accepted);
        EXPECT_EQ(ring.count(), c.held + (c.accepted ? c.append : 0));
    }
}

TEST(PcmRingBuffer, TakesInOrderAcrossTheWrap)
{
    PcmRingBuffer ring(10);
    std::vector<qint16> out(10);
    const auto first = ramp(6, 100);
    ASSERT_TRUE(ring.append(first.data(), 6));
    // One sample stays held, so the ring keeps its positions (an emptied ring starts over).
    ASSERT_TRUE(ring.take(out.data(), 5));

    // Ends exactly at the last slot: the next append continues at slot 0.
    const auto second = ramp(4, 200);
    ASSERT_TRUE(ring.append(second.data(), 4));
    const auto third = ramp(4, 300);
    ASSERT_TRUE(ring.append(third.data(), 4));
    ASSERT_EQ(ring.count(), 9u);

    std::vector<qint16> expected{first.back()};
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), third.begin(), third.end());
    out.assign(9, 0);
    ASSERT_TRUE(ring.take(out.data(), 9));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(ring.count(), 0u);
}

TEST(PcmRingBuffer, FailedTakeAndAppendChangeNothing)
{
    PcmRingBuffer ring(8);
    const auto samples = ramp(5, 1);
    ASSERT_TRUE(ring.append(samples.data(), 5));
    std::vector<qint16> out(8, -1);
    EXPECT_FALSE(ring.take(out.data(), 6));
    EXPECT_EQ(out, std::vector<qint16>(8, -1));
    EXPECT_FALSE(ring.append(samples.data(), 3)); // 5 + 3 would fill all 8 slots
    ASSERT_EQ(ring.count(), 5u);
    ASSERT_TRUE(ring.take(out.data(), 5));
    EXPECT_EQ(std::vector<qint16>(out.begin(), out.begin() + 5), samples);
}

// A producer and a consumer on two threads see every sample once, in order.
TEST(PcmRingBuffer, ProducerAndConsumerThreads)
{
    PcmRingBuffer ring(1000);
    constexpr int kChunks = 2000;
    constexpr int kChunk = 37;
    std::thread producer([&] {
        qint16 next = 0;
        for (int i = 0; i < kChunks; ++i) {
            const auto chunk = ramp(kChunk, next);
            while (!ring.append(chunk.data(), kChunk))
                std::this_thread::yield();
            next = static_cast<qint16>(next + kChunk);
        }
    });
    qint16 expected = 0;
    std::vector<qint16> out(kChunk);
    bool inOrder = true;
    for (int i = 0; i < kChunks; ++i) {
        while (!ring.take(out.data(), kChunk))
            std::this_thread::yield();
        for (qint16 sample : out)
            inOrder = inOrder && sample == expected++;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.count(), 0u);
}
