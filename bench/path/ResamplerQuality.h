#pragma once

#include <cstdint>
#include <vector>

// What the engine's resampling (22050 -> 22000 Hz) does to a signal, against libsoxr's
// high quality with its default dither, which the engine used before.
class ResamplerQuality
{
public:
    struct Tone
    {
        double hz;
        double gainDb;     // level change of the tone
        double residualDb; // everything but the tone (aliases, images, noise), re the tone
    };

    // The engine's resampler and the old one on pure tones across the band.
    static std::vector<Tone> engineTones();
    static std::vector<Tone> oldTones();
    // Normalised correlation and length ratio of speech through both.
    static void compareSpeech(const std::vector<int16_t>& speech, double* correlation, double* lengthRatio);

private:
    static std::vector<int16_t> engine(const std::vector<int16_t>& in);
    static std::vector<int16_t> old(const std::vector<int16_t>& in);
    static Tone measure(double hz, std::vector<int16_t> (*resample)(const std::vector<int16_t>&));
};
