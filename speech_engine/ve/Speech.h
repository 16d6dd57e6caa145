#pragma once

#include "HeapAllocator.h"
#include "VoiceCatalog.h"
#include "ve.h"

#include <string_view>

namespace ve {

// One initialised engine (behind a VE_HSPEECH): what it took from the host's interfaces
// record and the voices the broker's header text lists. Immutable after creation, so
// any thread may read it.
class Speech
{
public:
    // Checks the record; VE_OK or VE_ERR_BAD_INTERFACES.
    static uint32_t check(const VplatformInterfaces& interfaces);

    explicit Speech(const VplatformInterfaces& interfaces);

    Heap heap() const { return m_heap; }
    bool isInstalled(std::string_view voice) const { return m_voices.contains(voice); }

    // Reads the data registered in the broker under `identifier` whole into `out`.
    // VE_OK, VE_ERR_VOICE_NOT_INSTALLED when it cannot be opened, VE_ERR_VOICE_DATA when
    // it is empty, too large or unreadable.
    uint32_t readData(const char* identifier, void* heapHandle, HeapString& out) const;

private:
    Heap m_heap;
    const VplatformDataStreamInterface* m_streams;
    void* m_broker;
    VoiceCatalog m_voices;
};

} // namespace ve
