// Heap services for the speech engine: the C runtime's allocator; the handle is unused.
#include "VplatformInternal.h"

#include <cstdlib>

namespace vplatform {
long allocationsBeforeFailure = -1;
}

namespace {
bool injectedFailure()
{
    long& left = vplatform::allocationsBeforeFailure;
    if (left < 0)
        return false;
    if (left == 0)
        return true;
    --left;
    return false;
}
} // namespace

extern "C" {

void* vplatform_heap_Malloc(void* /*heap*/, size_t size)
{
    return injectedFailure() ? nullptr : std::malloc(size);
}

void* vplatform_heap_Calloc(void* /*heap*/, size_t count, size_t size)
{
    return injectedFailure() ? nullptr : std::calloc(count, size);
}

void* vplatform_heap_Realloc(void* /*heap*/, void* block, size_t size)
{
    return injectedFailure() ? nullptr : std::realloc(block, size);
}

void vplatform_heap_Free(void* /*heap*/, void* block)
{
    std::free(block);
}

} // extern "C"
