// The speech engine's parsers of outside input: the text to speak (control sequences,
// address reading), a voice's data file and the broker's header text. The first byte
// picks the parser; the rest is its input.
#include "TextPreparer.h"
#include "VoiceCatalog.h"
#include "VoiceData.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The platform layer's heap: the C runtime's allocator, as the program hands it to the engine.
const VplatformHeapInterface kHeap{&vplatform_heap_Malloc, &vplatform_heap_Calloc, &vplatform_heap_Realloc,
                                   &vplatform_heap_Free};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const ve::Heap heap{&kHeap, nullptr};
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    switch (data[0] % 3) {
    case 0: {
        ve::HeapString out{ve::HeapAllocator<char>(heap)};
        ve::TextPreparer::prepare(text, length, out);
        // Nothing of a control sequence, and no terminator, reaches the synthesiser.
        if (std::memchr(out.data(), 0x1B, out.size()) || std::memchr(out.data(), 0, out.size()))
            std::abort();
        break;
    }
    case 1: {
        ve::VoiceData voice(heap);
        if (voice.parse(std::string_view(text, length)) && voice.synthVoice().empty())
            std::abort();
        break;
    }
    default: {
        const std::string header(text, length); // the broker's text is NUL-terminated
        ve::VoiceCatalog catalog(heap);
        catalog.parse(header.c_str());
        break;
    }
    }
    return 0;
}
