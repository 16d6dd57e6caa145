// Messages between libve and its synthesis helper program (ve-synth), over one
// stream socket. Both ends are built from this tree, so the frames are in host byte
// order. Each frame is a SynthFrame header followed by `length` payload bytes.
//
// Requests (engine -> helper), one at a time, each answered before the next is sent:
//   Configure: SynthVoiceSettings, then the synthesiser's voice name (no terminator)
//              -> Ready (payload: int32 sample rate) or Failed
//   Speak:     UTF-8 text (no terminator)
//              -> zero or more Audio (int16 samples at the helper's rate), then Done or Failed
#pragma once

#include <cstdint>

namespace ve::synth {

enum class FrameType : uint32_t {
    Configure = 1,
    Speak = 2,
    Ready = 100,
    Audio = 101,
    Done = 102,
    Failed = 103,
};

struct SynthFrame
{
    FrameType type;
    uint32_t length;
};

enum class Synthesiser : int32_t {
    EspeakNg = 0,
    Flite = 1,
};

struct SynthVoiceSettings
{
    int32_t rate;  // words per minute
    int32_t pitch; // 0..100 (eSpeak NG only)
    int32_t range; // 0..100 (eSpeak NG only)
    Synthesiser synthesiser;
};

// Largest payload either side accepts; a longer frame is a protocol fault.
constexpr uint32_t kMaxPayload = 1u << 20;

// The helper expects its end of the socket at this descriptor.
constexpr int kHelperSocketFd = 3;

} // namespace ve::synth
