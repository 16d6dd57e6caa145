#include "Resampler.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace ve {

namespace {

// Samples of silence ahead of the input, so that output 0 is centred on input 0.
constexpr unsigned kLead = PolyphaseTable::kTaps / 2 - 1;

void applyVolume(int16_t* samples, size_t count, unsigned volume)
{
    if (volume >= 100)
        return;
    // Gain in 16.16 fixed point, rounded: a multiply and a shift per sample instead of a
    // division, which the compiler vectorises. Volume 50 is exactly half.
    const int32_t gain = int32_t((volume * 65536u + 50u) / 100u);
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t((int32_t(samples[i]) * gain + 32768) >> 16);
}

// Where a block of output samples starts: the first tap of the next output in the input
// (`taps`), and its phase.
struct Walk
{
    const int16_t* taps;
    uint32_t phase;
};

int16_t rounded(int64_t sum, unsigned bits)
{
    return int16_t(std::clamp<int64_t>((sum + (int64_t(1) << (bits - 1))) >> bits, -32768, 32767));
}

// The loops below differ only in the width of their instructions and give the same
// samples. Each sums the products in pairs into 32-bit lanes, which the table guarantees
// cannot overflow.
#define VE_RESAMPLER_WALK(DOT)                                                                                         \
    const uint32_t phases = table.phases();                                                                            \
    const uint32_t whole = table.step() / phases;                                                                      \
    const uint32_t part = table.step() % phases;                                                                       \
    const unsigned bits = table.scaleBits();                                                                           \
    /* In locals: stores through the references would be repeated for every sample. */                                 \
    const int16_t* taps = walk.taps;                                                                                   \
    uint32_t phase = walk.phase;                                                                                       \
    for (size_t n = 0; n < count; ++n) {                                                                               \
        out[n] = rounded(DOT(taps, table.row(phase)), bits);                                                           \
        taps += whole;                                                                                                 \
        phase += part;                                                                                                 \
        if (phase >= phases) {                                                                                         \
            phase -= phases;                                                                                           \
            ++taps;                                                                                                    \
        }                                                                                                              \
    }                                                                                                                  \
    walk.taps = taps;                                                                                                  \
    walk.phase = phase;

inline int64_t dotPlain(const int16_t* taps, const int16_t* coefficients)
{
    int64_t sum = 0;
    for (unsigned k = 0; k < PolyphaseTable::kTaps; ++k)
        sum += int32_t(taps[k]) * coefficients[k];
    return sum;
}

#if defined(__SSE2__)
inline int64_t dotSse2(const int16_t* taps, const int16_t* coefficients)
{
    // Two sums, so that each product waits for the one before it in its own sum only; a
    // lane of either holds some of the products the table bounds for that lane.
    static_assert(PolyphaseTable::kTaps % 16 == 0, "whole pairs of vectors");
    __m128i even = _mm_setzero_si128();
    __m128i odd = _mm_setzero_si128();
#pragma GCC unroll 8
    for (unsigned k = 0; k < PolyphaseTable::kTaps; k += 16) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps + k));
        const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + k));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps + k + 8));
        const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + k + 8));
        even = _mm_add_epi32(even, _mm_madd_epi16(x0, c0));
        odd = _mm_add_epi32(odd, _mm_madd_epi16(x1, c1));
    }
    alignas(16) int32_t parts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), _mm_add_epi32(even, odd));
    return int64_t(parts[0]) + parts[1] + parts[2] + parts[3];
}
#define VE_RESAMPLER_DOT dotSse2
#else
#define VE_RESAMPLER_DOT dotPlain
#endif

void filterBlock(const PolyphaseTable& table, Walk& walk, int16_t* out, size_t count)
{
    VE_RESAMPLER_WALK(VE_RESAMPLER_DOT)
}

// VE_RESAMPLER_NO_AVX2 builds without the wider loop (the tests build both).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VE_RESAMPLER_NO_AVX2)
#define VE_RESAMPLER_AVX2 1
// Twice the products per instruction where the processor has them.
__attribute__((target("avx2"))) inline int64_t dotAvx2(const int16_t* taps, const int16_t* coefficients)
{
    static_assert(PolyphaseTable::kTaps % 32 == 0, "whole pairs of vectors");
    __m256i even = _mm256_setzero_si256();
    __m256i odd = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (unsigned k = 0; k < PolyphaseTable::kTaps; k += 32) {
        const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + k));
        const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + k));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + k + 16));
        const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + k + 16));
        even = _mm256_add_epi32(even, _mm256_madd_epi16(x0, c0));
        odd = _mm256_add_epi32(odd, _mm256_madd_epi16(x1, c1));
    }
    const __m256i lanes = _mm256_add_epi32(even, odd);
    const __m128i half = _mm_add_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    // Four lanes of up to 31 bits each: their sum needs 64 bits.
    const __m128i low = _mm_cvtepi32_epi64(half);
    const __m128i high = _mm_cvtepi32_epi64(_mm_srli_si128(half, 8));
    const __m128i pairs = _mm_add_epi64(low, high);
    return _mm_cvtsi128_si64(pairs) + _mm_cvtsi128_si64(_mm_srli_si128(pairs, 8));
}

__attribute__((target("avx2"))) void filterBlockAvx2(const PolyphaseTable& table, Walk& walk, int16_t* out,
                                                     size_t count)
{
    VE_RESAMPLER_WALK(dotAvx2)
}

// Set while the library loads, possibly before the compiler's own start-up code has
// looked at the processor: look now.
const bool g_hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

#undef VE_RESAMPLER_WALK

bool wholeRate(double rate)
{
    return rate >= 1 && rate <= 4294967295.0 && std::floor(rate) == rate;
}

} // namespace

Resampler::Resampler(Heap heap)
    : m_table(heap)
    , m_history(HeapAllocator<int16_t>(heap))
{
}

bool Resampler::start(double inputRate, double outputRate)
{
    if (!wholeRate(inputRate) || !wholeRate(outputRate))
        return false;
    if (!m_table.build(uint32_t(inputRate), uint32_t(outputRate)))
        return false;
    m_history.assign(kLead, 0);
    m_historyStart = 0;
    m_inputCount = 0;
    m_next = 0;
    m_nextTap = 0;
    m_nextPhase = 0;
    return true;
}

void Resampler::feed(const int16_t* input, size_t count, unsigned volume, HeapVector<int16_t>& out)
{
    if (!count)
        return;
    m_history.insert(m_history.end(), input, input + count);
    m_inputCount += count;
    // Output n needs the taps from padded input floor(n * step / phases) on.
    const uint64_t padded = kLead + m_inputCount;
    if (padded < PolyphaseTable::kTaps)
        return;
    const uint64_t lastStart = padded - PolyphaseTable::kTaps;
    produce(((lastStart + 1) * m_table.phases() + m_table.step() - 1) / m_table.step(), volume, out);
}

void Resampler::finish(unsigned volume, HeapVector<int16_t>& out)
{
    // Silence after the end lets the filter release the last input samples; the output
    // ends where the input ends, as at the rate converted.
    m_history.insert(m_history.end(), PolyphaseTable::kTaps / 2, 0);
    produce((m_inputCount * m_table.phases() + m_table.step() - 1) / m_table.step(), volume, out);
}

void Resampler::produce(uint64_t end, unsigned volume, HeapVector<int16_t>& out)
{
    if (end <= m_next)
        return;
    const size_t first = out.size();
    const size_t count = size_t(end - m_next);
    out.resize(first + count);
    Walk walk{m_history.data() + (m_nextTap - m_historyStart), m_nextPhase};
#if defined(VE_RESAMPLER_AVX2)
    if (g_hasAvx2)
        filterBlockAvx2(m_table, walk, out.data() + first, count);
    else
#endif
        filterBlock(m_table, walk, out.data() + first, count);
    m_next = end;
    m_nextTap += uint64_t(walk.taps - (m_history.data() + (m_nextTap - m_historyStart)));
    m_nextPhase = walk.phase;
    applyVolume(out.data() + first, count, volume);
    // What no later output needs goes.
    const size_t used = std::min<uint64_t>(m_nextTap - m_historyStart, m_history.size());
    m_history.erase(m_history.begin(), m_history.begin() + ptrdiff_t(used));
    m_historyStart += used;
}

} // namespace ve
