#pragma once

#include "HeapAllocator.h"
#include "SynthProtocol.h"

#include <cstddef>
#include <string_view>

namespace ve {

// How one voice is rendered, read from its data file ("<voice>.dat"), "key=value" lines:
//   synthesiser   espeak-ng or flite                                (default espeak-ng)
//   espeak-voice  eSpeak NG voice (language) name, e.g. en-us      (required for espeak-ng)
//   variant       eSpeak NG voice variant, e.g. f3                  (optional)
//   flite-voice   flite voice, e.g. slt                             (required for flite)
//   pitch         base pitch 0..100                                 (default 50; eSpeak NG only)
//   range         pitch range 0..100                                (default 50; eSpeak NG only)
//   rate          speaking rate in words per minute, 80..450        (default 175)
class VoiceData
{
public:
    using Synthesiser = synth::Synthesiser;

    explicit VoiceData(Heap heap);

    // False for a missing or malformed field; the object then keeps its old content.
    bool parse(std::string_view text);

    Synthesiser synthesiser() const { return m_synthesiser; }
    // The synthesiser's name of the voice: "<espeak-voice>+<variant>" (or the voice alone
    // without a variant) for eSpeak NG, the flite voice for flite.
    const HeapString& synthVoice() const { return m_synthVoice; }
    int pitch() const { return m_pitch; }
    int range() const { return m_range; }
    int rate() const { return m_rate; }

private:
    Synthesiser m_synthesiser = Synthesiser::EspeakNg;
    HeapString m_synthVoice;
    int m_pitch = 50;
    int m_range = 50;
    int m_rate = 175;
};

} // namespace ve
