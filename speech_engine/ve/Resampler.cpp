#include "Resampler.h"

#include <soxr.h>

namespace ve {

namespace {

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

} // namespace

Resampler::~Resampler()
{
    if (m_soxr)
        soxr_delete(m_soxr);
}

bool Resampler::start(double inputRate, double outputRate)
{
    if (m_soxr && inputRate == m_inputRate && outputRate == m_outputRate)
        return soxr_clear(m_soxr) == nullptr;
    if (m_soxr)
        soxr_delete(m_soxr);
    m_soxr = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    // Rounded, not dithered: the source is 16-bit already, and the same text must give the
    // same samples every time.
    io.flags |= SOXR_NO_DITHER;
    // Medium quality: 16-bit precision with the passband of high quality (flat to 10 kHz
    // at 22 kHz), which is all a 16-bit output can carry, for less CPU per text.
    // bench/path measures both on tones and on speech.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
    // One thread: the chunks are small, and OpenMP workers spinning after each one would
    // take the CPU from the helper that is synthesising the next.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    m_soxr = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, &runtime);
    if (error || !m_soxr) {
        if (m_soxr)
            soxr_delete(m_soxr);
        m_soxr = nullptr;
        return false;
    }
    m_inputRate = inputRate;
    m_outputRate = outputRate;
    return true;
}

void Resampler::feed(const int16_t* input, size_t count, unsigned volume, HeapVector<int16_t>& out)
{
    if (count)
        process(input, count, volume, out);
}

void Resampler::finish(unsigned volume, HeapVector<int16_t>& out)
{
    process(nullptr, 0, volume, out);
}

void Resampler::process(const int16_t* input, size_t count, unsigned volume, HeapVector<int16_t>& out)
{
    // Enough room for this chunk's share plus what the filter releases at the end.
    const size_t room = size_t(double(count) * m_outputRate / m_inputRate) + 1024;
    for (;;) {
        const size_t start = out.size();
        out.resize(start + room);
        size_t used = 0;
        size_t produced = 0;
        soxr_process(m_soxr, input, count, &used, out.data() + start, room, &produced);
        out.resize(start + produced);
        applyVolume(out.data() + start, produced, volume);
        if (input && used == 0 && produced == 0)
            return; // nothing moves: never spin
        input = input ? input + used : nullptr;
        count -= used;
        // A flush (null input) is done once it stops filling the room it was given.
        if (input ? count == 0 : produced < room)
            return;
    }
}

} // namespace ve
