#pragma once

#include <cstdint>
#include <string>
#include <vector>

// eSpeak NG or flite called directly, rendering text as the engine's voice data describes:
// the yardstick for the engine's output and for what it costs.
//
// Rendered in this process (an object of this class), the synthesis's CPU time is this
// process's. The synthesisers are initialised on first use and live as long as the
// process: a second eSpeak NG initialisation makes espeak_Terminate hang, and flite keeps
// one object per voice. eSpeak NG has one voice loaded at a time; an object selects its own
// again only when another object's voice was used in between.
class ReferenceSynth
{
public:
    struct Voice
    {
        bool flite = false;
        std::string synthVoice; // eSpeak NG voice+variant, or the flite voice
        // 0 leaves the synthesiser's own setting.
        int pitch = 0;
        int range = 0;
        int rate = 0;
    };

    // Reads "<folder>/<voice>.dat" of a voice data tree; what the file leaves out has the
    // engine's defaults.
    static Voice readVoice(const std::string& voicesDir, const std::string& folder, const std::string& voice);

    // The samples of the text and the synthesiser's sample rate, rendered in a fresh child
    // process, as the engine's helper starts afresh for each instance: eSpeak NG carries
    // state from one voice to the next. False when it failed.
    static bool speak(const Voice& voice, const std::string& text, std::vector<int16_t>& out, int& sampleRate);

    explicit ReferenceSynth(Voice voice);
    ReferenceSynth(const ReferenceSynth&) = delete;
    ReferenceSynth& operator=(const ReferenceSynth&) = delete;

    // The synthesiser started and knows the voice.
    bool ok() const { return m_ok; }
    // The sample rate of the last rendering (eSpeak NG's is known from the start).
    int rate() const { return m_rate; }
    // The text's samples at the synthesiser's own rate, rendered in this process; empty when
    // it failed.
    const std::vector<int16_t>& render(const std::string& text);

private:
    bool selectEspeakVoice();
    bool renderEspeak(const std::string& text);
    bool renderFlite(const std::string& text);

    Voice m_voice;
    struct cst_voice_struct* m_flite = nullptr;
    std::vector<int16_t> m_samples;
    int m_rate = 0;
    bool m_ok = false;
};
