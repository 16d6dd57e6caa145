#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct cst_voice_struct;

// flite's slt voice called in this process: the yardstick for the service's CPU per text
// with the installed English voices (voices/enu/ava.dat, voices/eng/serena.dat), which
// the helper renders with it. Initialised once per process.
class InProcessFlite
{
public:
    InProcessFlite();
    bool ok() const { return m_voice != nullptr; }
    // Seconds of speech in the text.
    double speak(const char* text);
    // The text's samples at flite's own rate (`rate`).
    std::vector<int16_t> samples(const char* text, int* rate);

private:
    cst_voice_struct* m_voice = nullptr;
};
