#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

struct cst_voice_struct;

// flite, for the voices whose data chooses it. Nothing of flite is loaded until a voice
// asks for it: the library and each voice's library are opened on first use, so helpers
// that speak with eSpeak NG only never map them. Not re-entrant, like the helper's other
// synthesiser: used from the helper's only thread.
class FliteSynthesiser
{
public:
    // Takes each chunk of speech as it is rendered; false stops the synthesis.
    using SampleSink = std::function<bool(const short* samples, size_t count)>;

    FliteSynthesiser();
    ~FliteSynthesiser();
    FliteSynthesiser(const FliteSynthesiser&) = delete;
    FliteSynthesiser& operator=(const FliteSynthesiser&) = delete;

    // Makes `voice` ("slt", "rms", "awb", "kal16", "kal") the one that speaks, at the
    // given words per minute. Returns its sample rate, 0 when the voice is unknown or
    // cannot be loaded.
    int select(const std::string& voice, int wordsPerMinute);
    // Speaks UTF-8 text with the selected voice; false when the sink stopped it.
    bool speak(const std::string& text, const SampleSink& sink);

private:
    struct Library;
    struct Voice;

    bool loadFlite();
    Voice* loadVoice(const std::string& name);
    static int onChunk(const struct cst_wave_struct* wave, int start, int size, int last,
                       struct cst_audio_streaming_info_struct* info);

    // Declared before the voices, so that the voices go first.
    std::unique_ptr<Library> m_flite;
    std::map<std::string, std::unique_ptr<Voice>> m_voices;
    Voice* m_current = nullptr;
    const SampleSink* m_sink = nullptr;
    bool m_stopped = false;
};
