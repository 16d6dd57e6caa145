#pragma once

#include "HeapAllocator.h"

#include <cstddef>
#include <cstdint>

struct soxr;

namespace ve {

// Converts the synthesiser's rate to the engine's output rate (libsoxr, medium quality)
// and applies the output gain. One stream per text: feed() any number of chunks, then
// finish() for the tail that the filter still holds.
class Resampler
{
public:
    Resampler() = default;
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Prepares a stream from inputRate to outputRate; false when libsoxr refuses.
    bool start(double inputRate, double outputRate);
    // Appends the converted samples of `input` to `out`, scaled by volume / 100.
    void feed(const int16_t* input, size_t count, unsigned volume, HeapVector<int16_t>& out);
    void finish(unsigned volume, HeapVector<int16_t>& out);

private:
    void process(const int16_t* input, size_t count, unsigned volume, HeapVector<int16_t>& out);

    soxr* m_soxr = nullptr;
    double m_inputRate = 0;
    double m_outputRate = 0;
};

} // namespace ve
