// The engine's resampler on its own: what it does to a stream does not depend on how the
// stream is cut into frames, silence and level are kept exactly, and full-scale input
// clips instead of wrapping.
#include "Resampler.h"
#include "PolyphaseTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The platform layer's heap, as the program hands it to the engine.
const VplatformHeapInterface kHeapTable{&vplatform_heap_Malloc, &vplatform_heap_Calloc, &vplatform_heap_Realloc,
                                        &vplatform_heap_Free};
const ve::Heap kHeap{&kHeapTable, nullptr};

// The rates of the synthesisers the engine hosts.
const unsigned kInputRates[] = {22050, 16000, 8000};

std::vector<int16_t> convert(ve::Resampler& resampler, unsigned rate, const std::vector<int16_t>& in, size_t frame,
                             unsigned volume = 100)
{
    ve::HeapVector<int16_t> out{ve::HeapAllocator<int16_t>(kHeap)};
    EXPECT_TRUE(resampler.start(rate, 22000));
    for (size_t at = 0; at < in.size(); at += frame)
        resampler.feed(in.data() + at, std::min(frame, in.size() - at), volume, out);
    resampler.finish(volume, out);
    return std::vector<int16_t>(out.begin(), out.end());
}

std::vector<int16_t> noise(size_t count)
{
    std::vector<int16_t> samples(count);
    unsigned state = 12345;
    for (int16_t& s : samples) {
        state = state * 1103515245u + 12345u;
        s = int16_t(int(state >> 16) % 20001 - 10000);
    }
    return samples;
}

} // namespace

TEST(Resampler, SameSamplesWhateverTheFramesAndWhateverCameBefore)
{
    for (unsigned rate : kInputRates) {
        SCOPED_TRACE(rate);
        const std::vector<int16_t> in = noise(rate * 2 + 17);
        ve::Resampler resampler(kHeap);
        const std::vector<int16_t> whole = convert(resampler, rate, in, in.size());
        // The output covers the input's time at the new rate.
        EXPECT_EQ(whole.size(), (in.size() * 22000 + rate - 1) / rate);
        for (size_t frame : {size_t(1), size_t(7), size_t(95), size_t(32768)})
            EXPECT_EQ(convert(resampler, rate, in, frame), whole) << "in frames of " << frame;
        // A fresh stream after another rate and another text.
        convert(resampler, rate == 22050 ? 16000 : 22050, noise(5000), 4096);
        EXPECT_EQ(convert(resampler, rate, in, 4096), whole);
    }
}

// The vector loops add the products in another order than the plain sum: on full-scale
// noise and full-scale alternation every output sample must still be the plain sum of its
// input window times its phase's coefficients, rounded.
TEST(Resampler, EverySampleIsTheExactSumOfItsWindow)
{
    for (unsigned rate : kInputRates) {
        SCOPED_TRACE(rate);
        std::vector<int16_t> in = noise(rate);
        for (size_t i = 0; i < in.size(); ++i) {
            if (i < in.size() / 4)
                in[i] = i % 2 ? int16_t(32767) : int16_t(-32768);
            else if (i % 3 == 0)
                in[i] = int16_t(in[i] * 3);
        }
        ve::Resampler resampler(kHeap);
        const std::vector<int16_t> out = convert(resampler, rate, in, 4096);
        ve::PolyphaseTable table(kHeap);
        ASSERT_TRUE(table.build(rate, 22000));
        // Output n is centred on input n * step / phases, with silence before the input.
        constexpr long kLead = ve::PolyphaseTable::kTaps / 2 - 1;
        const auto input = [&](long at) { return at >= 0 && size_t(at) < in.size() ? in[size_t(at)] : 0; };
        for (size_t n = 0; n < out.size(); ++n) {
            const uint64_t position = uint64_t(n) * table.step();
            const long first = long(position / table.phases()) - kLead;
            const int16_t* row = table.row(uint32_t(position % table.phases()));
            int64_t sum = 0;
            for (unsigned k = 0; k < ve::PolyphaseTable::kTaps; ++k)
                sum += int64_t(input(first + long(k))) * row[k];
            const int64_t expected = std::clamp<int64_t>((sum + (int64_t(1) << (table.scaleBits() - 1)))
                                                             >> table.scaleBits(),
                                                         -32768, 32767);
            ASSERT_EQ(out[n], expected) << "at " << n;
        }
    }
}

TEST(Resampler, SilenceStaysSilentAndALevelStaysExactly)
{
    for (unsigned rate : kInputRates) {
        SCOPED_TRACE(rate);
        ve::Resampler resampler(kHeap);
        for (const int16_t level : {int16_t(0), int16_t(-12345), int16_t(32767)}) {
            const std::vector<int16_t> out = convert(resampler, rate, std::vector<int16_t>(rate, level), 8192);
            // Away from the edges, where the filter meets the silence around the stream
            // (48 input samples either side).
            const size_t edge = 50 * 22000 / rate + 1;
            for (size_t i = edge; i + edge < out.size(); ++i)
                ASSERT_EQ(out[i], level) << "at " << i;
        }
    }
}

TEST(Resampler, FullScaleInputClipsAndNeverWraps)
{
    // Alternating full-scale samples drive every tap's product to its extreme.
    // and a square wave of a sixth of the rate overshoots.
    std::vector<int16_t> in(22050);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (i < in.size() / 2 ? i % 2 : (i / 3) % 2) ? int16_t(32767) : int16_t(-32768);
    ve::Resampler resampler(kHeap);
    const std::vector<int16_t> out = convert(resampler, 22050, in, 32768);
    // The filter's ringing must clip at the rails, not jump to the other one.
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_LT(std::abs(int(out[i]) - int(out[i - 1])), 65535) << "at " << i;
}

TEST(Resampler, RatesItCannotConvertAreRefused)
{
    ve::Resampler resampler(kHeap);
    EXPECT_FALSE(resampler.start(22050.5, 22000));
    EXPECT_FALSE(resampler.start(0, 22000));
    EXPECT_FALSE(resampler.start(44101, 22000)); // 22000 phases
    EXPECT_TRUE(resampler.start(44100, 22000));
}
