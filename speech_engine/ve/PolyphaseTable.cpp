#include "PolyphaseTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace ve {

namespace {

// Kaiser window parameter for about 90 dB of stopband attenuation.
constexpr double kBeta = 9.0;
// The pass band ends this far below the lower of the two Nyquist frequencies.
constexpr double kCutoffShare = 0.99;
constexpr double kPi = 3.14159265358979323846;

// Modified Bessel function of the first kind, order 0 (its power series converges fast
// for the window's arguments).
double besselI0(double x)
{
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

} // namespace

PolyphaseTable::PolyphaseTable(Heap heap)
    : m_coefficients(HeapAllocator<int16_t>(heap))
{
}

bool PolyphaseTable::build(uint32_t inputRate, uint32_t outputRate)
{
    if (inputRate == m_inputRate && outputRate == m_outputRate && m_phases)
        return true;
    m_inputRate = m_outputRate = m_phases = 0;
    if (!inputRate || !outputRate)
        return false;
    const uint32_t common = std::gcd(inputRate, outputRate);
    const uint32_t phases = outputRate / common;
    if (phases > kMaxPhases)
        return false;
    m_phases = phases;
    m_step = inputRate / common;
    m_coefficients.resize(size_t(phases) * kTaps);
    // A pass that cannot rule out overflow for some input retries one bit coarser.
    const double cutoff = kCutoffShare * 0.5 * double(std::min(inputRate, outputRate)) / double(inputRate);
    for (unsigned bits = 15; bits >= 12; --bits) {
        if (fill(cutoff, bits)) {
            m_scaleBits = bits;
            m_inputRate = inputRate;
            m_outputRate = outputRate;
            return true;
        }
    }
    m_phases = 0;
    return false;
}

void PolyphaseTable::designRow(uint32_t phase, double cutoff, double* row) const
{
    const double half = kTaps / 2.0;
    const double windowNorm = besselI0(kBeta);
    double sum = 0;
    for (unsigned k = 0; k < kTaps; ++k) {
        // Distance from the output instant to the input sample this tap weighs.
        const double tau = double(phase) / m_phases - (double(k) - (half - 1));
        const double x = 2 * cutoff * tau;
        const double sinc = x == 0 ? 1 : std::sin(kPi * x) / (kPi * x);
        const double r = tau / half;
        const double window = r * r >= 1 ? 0 : besselI0(kBeta * std::sqrt(1 - r * r)) / windowNorm;
        row[k] = sinc * window;
        sum += row[k];
    }
    for (unsigned k = 0; k < kTaps; ++k)
        row[k] /= sum;
}

bool PolyphaseTable::fill(double cutoff, unsigned bits)
{
    const long scale = 1L << bits;
    for (uint32_t phase = 0; phase < m_phases; ++phase) {
        double row[kTaps];
        designRow(phase, cutoff, row);
        // Rounded down, then the taps that lost most take one unit each until the row
        // sums to exactly `scale`: no tap is more than one rounding step off.
        long floors[kTaps];
        unsigned order[kTaps];
        long total = 0;
        for (unsigned k = 0; k < kTaps; ++k) {
            floors[k] = long(std::floor(row[k] * double(scale)));
            total += floors[k];
            order[k] = k;
        }
        std::sort(order, order + kTaps, [&](unsigned a, unsigned b) {
            return row[a] * double(scale) - double(floors[a]) > row[b] * double(scale) - double(floors[b]);
        });
        for (unsigned i = 0; total < scale && i < kTaps; ++i, ++total)
            ++floors[order[i]];
        int16_t* out = m_coefficients.data() + size_t(phase) * kTaps;
        // The vector loop sums every fourth pair of taps in a 32-bit lane: the lane's
        // coefficients must not be able to add up past 32 bits with full-scale input.
        double lanes[4] = {};
        for (unsigned k = 0; k < kTaps; ++k) {
            if (std::labs(floors[k]) > 32767)
                return false;
            out[k] = int16_t(floors[k]);
            lanes[(k / 2) % 4] += std::fabs(double(floors[k]));
        }
        for (double lane : lanes) {
            if ((lane + 2) * 32768.0 >= 2147483648.0)
                return false;
        }
    }
    return true;
}

} // namespace ve
