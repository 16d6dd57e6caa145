#pragma once

#include "FliteSynthesiser.h"
#include "SynthSocket.h"

#include <cstdint>
#include <string>
#include <vector>

// The helper's side of the synthesis protocol: answers one request at a time on the
// socket it was given, synthesising in this process with eSpeak NG or, for the voices
// that choose it, flite. Runs on the helper's only thread; neither synthesiser is
// re-entrant, so it must stay that way.
class SynthServer
{
public:
    explicit SynthServer(int socketFd);

    // Serves requests until the engine closes the socket or the protocol breaks.
    // Returns the process exit status.
    int run();

private:
    bool sendFrame(ve::synth::FrameType type, const void* payload, uint32_t length);
    bool configure(const std::vector<char>& payload);
    // Speaks the text in a child process, from the state right after configure().
    bool speak(const std::vector<char>& payload);
    // Speaks the text in this process and answers it.
    bool speakHere(const std::vector<char>& payload);
    // Starts eSpeak NG once; false when it cannot start.
    bool startEspeak();
    bool configureFlite(const ve::synth::SynthVoiceSettings& settings, const std::string& voice);
    bool speakFlite();
    bool queueAudio(const short* samples, size_t count);
    bool flushAudio();
    static int onSamples(short* samples, int count, void* events);

    ve::synth::SynthSocket m_socket;
    int m_sampleRate = 0;
    bool m_sendFailed = false;
    std::string m_text;
    std::vector<short> m_pending;
    FliteSynthesiser m_flite;
    bool m_useFlite = false;
};
