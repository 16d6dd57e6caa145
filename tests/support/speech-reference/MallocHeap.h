#pragma once

#include "vplatform.h"

#include <cstdlib>

// The platform heap over the C library's allocator, for driving pieces of the engine
// outside the program, which hands the engine its own heap.
inline const VplatformHeapInterface* mallocHeapInterface()
{
    static const VplatformHeapInterface heap = {
        [](void*, size_t size) { return std::malloc(size); },
        [](void*, size_t count, size_t size) { return std::calloc(count, size); },
        [](void*, void* block, size_t size) { return std::realloc(block, size); },
        [](void*, void* block) { std::free(block); },
    };
    return &heap;
}
