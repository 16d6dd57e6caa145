#include "SynthServer.h"

#include <espeak-ng/speak_lib.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using ve::synth::FrameType;
using ve::synth::SynthFrame;
using ve::synth::SynthSocket;
using ve::synth::SynthVoiceSettings;

namespace {
// eSpeak NG's synthesis callback carries no context of its own.
SynthServer* g_server = nullptr;
// eSpeak NG's own buffer: its length shapes the speech (the end is padded to it), so it
// stays at the value every in-process user of eSpeak NG gets by default.
constexpr int kChunkMilliseconds = 100;
// Audio is sent in frames of at least this many samples (1.5 s): the engine resamples
// each frame while the next is being rendered, and each frame costs both processes a
// wake-up. A navigation prompt takes three; at a quarter of this size it took twelve and
// about 0.6 ms more CPU (bench/path).
constexpr size_t kFrameSamples = 32768;
// A text's process ends with this when the engine's end of the socket is gone.
constexpr int kChildBroken = 4;
} // namespace

SynthServer::SynthServer(int socketFd)
    : m_socket(socketFd)
{
}

int SynthServer::run()
{
    std::vector<char> payload;
    for (;;) {
        SynthFrame frame{};
        if (m_socket.readExactly(&frame, sizeof frame) != SynthSocket::Status::Ok)
            return 0; // the engine closed its end: normal shutdown
        if (m_socket.readPayload(frame, payload) != SynthSocket::Status::Ok)
            return 3;
        bool ok = false;
        switch (frame.type) {
        case FrameType::Configure:
            ok = configure(payload);
            break;
        case FrameType::Speak:
            ok = speak(payload);
            break;
        default:
            return 3;
        }
        if (!ok)
            return 4; // the engine is gone or the socket broke
    }
}

bool SynthServer::sendFrame(FrameType type, const void* payload, uint32_t length)
{
    return m_socket.send(type, payload, length) == SynthSocket::Status::Ok;
}

bool SynthServer::configure(const std::vector<char>& payload)
{
    if (payload.size() <= sizeof(SynthVoiceSettings))
        return sendFrame(FrameType::Failed, nullptr, 0);
    SynthVoiceSettings settings{};
    std::memcpy(&settings, payload.data(), sizeof settings);
    const std::string voice(payload.begin() + sizeof settings, payload.end());
    if (settings.synthesiser == ve::synth::Synthesiser::Flite)
        return configureFlite(settings, voice);
    m_useFlite = false;
    if (!startEspeak())
        return false; // as if it had died: eSpeak NG cannot run here at all
    const bool ok = espeak_SetVoiceByName(voice.c_str()) == EE_OK
        && espeak_SetParameter(espeakRATE, settings.rate, 0) == EE_OK
        && espeak_SetParameter(espeakPITCH, settings.pitch, 0) == EE_OK
        && espeak_SetParameter(espeakRANGE, settings.range, 0) == EE_OK;
    if (!ok)
        return sendFrame(FrameType::Failed, nullptr, 0);
    const int32_t rate = m_sampleRate;
    return sendFrame(FrameType::Ready, &rate, sizeof rate);
}

bool SynthServer::startEspeak()
{
    // Started with the first voice that uses it: eSpeak NG reads its phoneme data (over
    // 500 kB) into memory, which a helper speaking flite voices only would keep for nothing.
    if (m_sampleRate > 0)
        return true;
    m_sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kChunkMilliseconds, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (m_sampleRate <= 0)
        return false;
    g_server = this;
    espeak_SetSynthCallback(reinterpret_cast<t_espeak_callback*>(&SynthServer::onSamples));
    return true;
}

bool SynthServer::configureFlite(const SynthVoiceSettings& settings, const std::string& voice)
{
    const int32_t rate = m_flite.select(voice, settings.rate);
    m_useFlite = rate > 0;
    if (!m_useFlite)
        return sendFrame(FrameType::Failed, nullptr, 0);
    return sendFrame(FrameType::Ready, &rate, sizeof rate);
}

bool SynthServer::speakFlite()
{
    m_flite.speak(m_text, [this](const short* samples, size_t count) { return queueAudio(samples, count); });
    if (m_sendFailed || !flushAudio())
        return false;
    return sendFrame(FrameType::Done, nullptr, 0);
}

bool SynthServer::speak(const std::vector<char>& payload)
{
    // eSpeak NG carries state from one text to the next (the end of one text changes the
    // silence around the next), so every text is spoken by a copy of this process that
    // still has the state of right after the voice was set, and ends with the text.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(kChildBroken); // the helper died before the line above
        ::_exit(speakHere(payload) ? 0 : kChildBroken);
    }
    if (child < 0)
        return speakHere(payload); // no process to spare: speak here, state and all
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0;
    // eSpeak NG crashed on this text: the text failed, and this process never ran it.
    return sendFrame(FrameType::Failed, nullptr, 0);
}

bool SynthServer::speakHere(const std::vector<char>& payload)
{
    m_text.assign(payload.begin(), payload.end());
    m_sendFailed = false;
    m_pending.clear();
    if (m_useFlite)
        return speakFlite();
    const espeak_ERROR result = espeak_Synth(m_text.c_str(), m_text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                             nullptr, nullptr);
    if (m_sendFailed || !flushAudio())
        return false;
    return sendFrame(result == EE_OK ? FrameType::Done : FrameType::Failed, nullptr, 0);
}

bool SynthServer::flushAudio()
{
    if (m_pending.empty())
        return true;
    const bool sent = sendFrame(FrameType::Audio, m_pending.data(), uint32_t(m_pending.size() * sizeof(short)));
    m_pending.clear();
    return sent;
}

bool SynthServer::queueAudio(const short* samples, size_t count)
{
    if (m_sendFailed)
        return false;
    m_pending.insert(m_pending.end(), samples, samples + count);
    if (m_pending.size() >= kFrameSamples && !flushAudio()) {
        m_sendFailed = true;
        return false; // stop synthesising: nobody is listening
    }
    return true;
}

int SynthServer::onSamples(short* samples, int count, void*)
{
    SynthServer* self = g_server;
    if (self->m_sendFailed)
        return 1;
    if (!samples || count <= 0)
        return 0;
    return self->queueAudio(samples, size_t(count)) ? 0 : 1;
}
