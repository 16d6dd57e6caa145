#pragma once

#include <cstdint>
#include <vector>

// eSpeak NG called in this process with ava's voice data (voices/enu/ava.dat): the
// yardstick for the service's CPU per text. Initialised once per process.
class InProcessSynth
{
public:
    InProcessSynth();
    bool ok() const { return m_rate > 0; }
    int rate() const { return m_rate; }
    // The text's samples at eSpeak NG's own rate.
    const std::vector<int16_t>& speak(const char* text);

private:
    int m_rate = 0;
};
