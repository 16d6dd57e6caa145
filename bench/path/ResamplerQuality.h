#pragma once

#include <cstdint>
#include <vector>

// What the engine's resampling to 22000 Hz does to a signal, beside libsoxr's medium
// quality without dither (the engine's resampler before its own filter) and libsoxr's
// high quality with its default dither (before that).
class ResamplerQuality
{
public:
    enum class Method { Engine, SoxrMedium, SoxrHigh };

    struct Tone
    {
        double hz;
        double gainDb;     // level change of the tone
        double residualDb; // everything but the tone (aliases, images, noise), re the tone
    };

    // Pure tones from 200 Hz to just below the lower Nyquist frequency.
    static std::vector<Tone> tones(Method method, double inputRate);
    // `signal` at inputRate through `method`, in frames of 32768 samples as the helper sends them.
    static std::vector<int16_t> convert(Method method, double inputRate, const std::vector<int16_t>& signal);
    // Normalised correlation and length ratio of `a` against `b`.
    static void compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b, double* correlation,
                        double* lengthRatio);
    // Thread CPU time of converting `signal` as one text, in ms (the best of 21 runs;
    // SoxrHigh is not timed).
    static double cpuMs(Method method, double inputRate, const std::vector<int16_t>& signal);

private:
    static Tone measure(Method method, double inputRate, double hz);
};
