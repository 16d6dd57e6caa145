// Heap services for the speech engine: the C runtime's allocator; the handle is unused.
#include "vplatform.h"

#include <cstdlib>

extern "C" {

void* vplatform_heap_Malloc(void* /*heap*/, size_t size)
{
    return std::malloc(size);
}

void* vplatform_heap_Calloc(void* /*heap*/, size_t count, size_t size)
{
    return std::calloc(count, size);
}

void* vplatform_heap_Realloc(void* /*heap*/, void* block, size_t size)
{
    return std::realloc(block, size);
}

void vplatform_heap_Free(void* /*heap*/, void* block)
{
    std::free(block);
}

} // extern "C"
