#include "InProcessFlite.h"

#include <flite/flite.h>

extern "C" cst_voice* register_cmu_us_slt(const char*);

InProcessFlite::InProcessFlite()
{
    static cst_voice* const voice = [] {
        flite_init();
        return register_cmu_us_slt(nullptr);
    }();
    m_voice = voice;
}

double InProcessFlite::speak(const char* text)
{
    cst_wave* wave = flite_text_to_wave(text, m_voice);
    if (!wave)
        return 0;
    const double seconds = double(cst_wave_num_samples(wave)) / cst_wave_sample_rate(wave);
    delete_wave(wave);
    return seconds;
}

std::vector<int16_t> InProcessFlite::samples(const char* text, int* rate)
{
    cst_wave* wave = flite_text_to_wave(text, m_voice);
    if (!wave)
        return {};
    *rate = cst_wave_sample_rate(wave);
    std::vector<int16_t> result(wave->samples, wave->samples + cst_wave_num_samples(wave));
    delete_wave(wave);
    return result;
}
