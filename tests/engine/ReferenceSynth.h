#pragma once

#include <cstdint>
#include <string>
#include <vector>

// eSpeak NG or flite called in-process, rendering text as the engine's voice data file
// describes: the yardstick for the engine's output. eSpeak NG carries state from one
// voice to the next, so each rendering runs in a fresh child process, as the engine's
// own helper does for each instance.
class ReferenceSynth
{
public:
    struct Voice
    {
        bool flite = false;
        std::string synthVoice; // eSpeak NG voice+variant, or the flite voice
        int pitch = 50;
        int range = 50;
        int rate = 175;
    };

    // Reads "<folder>/<voice>.dat" of the voice data tree.
    static Voice readVoice(const std::string& voicesDir, const std::string& folder, const std::string& voice);

    // The samples of the text and the synthesiser's sample rate; false when it failed.
    static bool speak(const Voice& voice, const std::string& text, std::vector<int16_t>& out, int& sampleRate);
};
