// The text path as the helper runs it: the engine's preparation and normalisation, then one
// synthesiser in this process (VIZORO_FUZZ_FLITE: flite's slt voice, else eSpeak NG's
// American English), so that a text that crashes the synthesiser shows as a crash here.
// Whatever it finds, the normaliser must keep away from the synthesiser.
#include "TextPreparer.h"

#ifdef VIZORO_FUZZ_FLITE
#include "FliteSynthesiser.h"
#else
#include <espeak-ng/speak_lib.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A text of this size already reaches every rule of the normaliser many times over, and
// longer ones only make each run slower.
constexpr size_t kMaxText = 1024;

const VplatformHeapInterface kHeap{&vplatform_heap_Malloc, &vplatform_heap_Calloc, &vplatform_heap_Realloc,
                                   &vplatform_heap_Free};

#ifdef VIZORO_FUZZ_FLITE
void speak(const std::string& text)
{
    static FliteSynthesiser* flite = [] {
        auto* synthesiser = new FliteSynthesiser; // used until exit
        if (synthesiser->select("slt", 175) <= 0)
            std::abort(); // no flite here: nothing would be tested
        return synthesiser;
    }();
    flite->speak(text, [](const short*, size_t) { return true; });
}
#else
int discard(short*, int, espeak_EVENT*)
{
    return 0;
}

void speak(const std::string& text)
{
    static const bool started = [] {
        if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT) <= 0
            || espeak_SetVoiceByName("en-us") != EE_OK)
            std::abort(); // no eSpeak NG data here: nothing would be tested
        espeak_SetSynthCallback(&discard);
        return true;
    }();
    (void)started;
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxText)
        return 0;
    const ve::Heap heap{&kHeap, nullptr};
    ve::HeapString text{ve::HeapAllocator<char>(heap)};
    ve::TextPreparer::prepare(reinterpret_cast<const char*>(data), size, text);
    speak(std::string(text.data(), text.size()));
    return 0;
}
