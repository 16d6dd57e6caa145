// Internals shared by the platform layer's sources, its tests and fuzzers; not part of
// the engine's API.
#pragma once

#include "vplatform.h"

namespace vplatform {

// Failures have the top bit set; other non-zero codes report something done anyway.
inline bool failed(uint32_t rc)
{
    return (rc & 0x80000000u) != 0;
}

// Allocations through vplatform_heap_* left before every further one fails (and keeps
// failing); negative means never. Lets tests walk every out-of-memory path.
// Not thread-safe, like the layer itself.
extern long allocationsBeforeFailure;

// The list-file reader behind vplatform_ParseListFile, on a text of `length` bytes that
// is NUL-terminated at text[length]. Appends to *list; on failure the entries read so far
// stay linked for the caller to free.
uint32_t parseListText(void* heap, const char* text, size_t length, VplatformFileEntry** list);

// Removes (or releases one reference to) the first entry with the identifier and, when
// fullPath is given, that path ("/" and "\\" alike). VPLATFORM_E_NOT_FOUND when none matches.
uint32_t removeFileEntry(VplatformBroker* broker, const char* brokerId, const char* fullPath,
                         VplatformFileEntry** listHead);

// The constant data-stream table placed in the interfaces record.
const VplatformDataStreamInterface* dataStreamTable();

} // namespace vplatform
