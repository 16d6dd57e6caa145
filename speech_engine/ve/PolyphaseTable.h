#pragma once

#include "HeapAllocator.h"

#include <cstdint>

namespace ve {

// The coefficients of a windowed-sinc low-pass filter that converts between two integer
// sample rates whose ratio reduces to few phases (22050 -> 22000 Hz is 440 phases):
// one row of kTaps 16-bit coefficients for each phase of the output against the input.
// Every row sums to exactly 1 << scaleBits(), so silence stays silence and the level of
// a tone does not wobble from one phase to the next.
class PolyphaseTable
{
public:
    // 96 taps at the input rate keep the speech band flat to 10 kHz at 22 kHz and images
    // and aliases about 85 dB down; a multiple of 8 for the vector loop.
    static constexpr unsigned kTaps = 96;
    // More phases than this would make the table larger than the gain is worth.
    static constexpr uint32_t kMaxPhases = 1024;

    explicit PolyphaseTable(Heap heap);

    // Builds the table for inputRate -> outputRate; false when the ratio needs more than
    // kMaxPhases phases. Keeps the table when the rates are those of the last build.
    bool build(uint32_t inputRate, uint32_t outputRate);

    // The output advances by step() / phases() input samples per sample.
    uint32_t phases() const { return m_phases; }
    uint32_t step() const { return m_step; }
    unsigned scaleBits() const { return m_scaleBits; }
    const int16_t* row(uint32_t phase) const { return m_coefficients.data() + size_t(phase) * kTaps; }

private:
    void designRow(uint32_t phase, double cutoff, double* row) const;
    // Designs and quantises every row; false when some input could overflow at `bits`.
    bool fill(double cutoff, unsigned bits);

    HeapVector<int16_t> m_coefficients;
    uint32_t m_inputRate = 0;
    uint32_t m_outputRate = 0;
    uint32_t m_phases = 0;
    uint32_t m_step = 0;
    unsigned m_scaleBits = 0;
};

} // namespace ve
