#pragma once

#include <cstdint>
#include <string>
#include <vector>

// eSpeak NG called in this process, rendering text as the engine's voice data file
// describes: the yardstick for the engine's output.
class ReferenceSynth {
public:
    struct Voice {
        std::string synthVoice; // voice+variant
        int pitch = 50;
        int range = 50;
        int rate = 175;
    };

    // Reads "<folder>/<voice>.dat" of the voice data tree.
    static Voice readVoice(const std::string& voicesDir, const std::string& folder, const std::string& voice);

    ReferenceSynth();
    int sampleRate() const { return m_rate; }
    bool speak(const Voice& voice, const std::string& text, std::vector<int16_t>& out);

private:
    int m_rate = 0;
};
