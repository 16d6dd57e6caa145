#pragma once

#include "HeapAllocator.h"
#include "PolyphaseTable.h"

#include <cstddef>
#include <cstdint>

namespace ve {

// Converts the synthesiser's rate to the engine's output rate with a polyphase FIR
// filter in 16-bit fixed point (PolyphaseTable) and applies the output gain. One stream
// per text: feed() any number of chunks, then finish() for the tail that the filter
// still holds. The same input gives the same samples every time: no dither, no state
// carried from one text to the next.
class Resampler
{
public:
    explicit Resampler(Heap heap);
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Prepares a stream from inputRate to outputRate; false when the rates are not
    // whole numbers or their ratio needs too many phases.
    bool start(double inputRate, double outputRate);
    // Appends the converted samples of `input` to `out`, scaled by volume / 100.
    void feed(const int16_t* input, size_t count, unsigned volume, HeapVector<int16_t>& out);
    void finish(unsigned volume, HeapVector<int16_t>& out);

private:
    // Appends every output sample before output number `end`.
    void produce(uint64_t end, unsigned volume, HeapVector<int16_t>& out);

    PolyphaseTable m_table;
    // Input samples from the one the next output needs first; the stream starts with
    // kLead samples of silence so that the first output is centred on the first input.
    HeapVector<int16_t> m_history;
    uint64_t m_historyStart = 0; // index of m_history[0] in the padded input
    uint64_t m_inputCount = 0;   // samples fed since start()
    uint64_t m_next = 0;         // number of the next output sample
    uint64_t m_nextTap = 0;      // padded index of the next output's first tap
    uint32_t m_nextPhase = 0;
};

} // namespace ve
