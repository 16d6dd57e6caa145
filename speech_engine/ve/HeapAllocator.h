#pragma once

#include "vplatform.h"

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace ve {

// The host's heap as the engine sees it: the table and handle from the interfaces record.
struct Heap
{
    const VplatformHeapInterface* table = nullptr;
    void* handle = nullptr;

    void* allocate(size_t bytes) const
    {
        void* block = table->Malloc(handle, bytes ? bytes : 1);
        if (!block)
            throw std::bad_alloc();
        return block;
    }
    void release(void* block) const { table->Free(handle, block); }
};

// Standard-library allocator over the host's heap, so that every engine object and
// buffer lives in memory the host hands out. Allocation failure throws std::bad_alloc,
// which the C entry points turn into VE_ERR_NO_MEMORY.
template <typename T>
class HeapAllocator
{
public:
    using value_type = T;

    explicit HeapAllocator(Heap heap)
        : m_heap(heap)
    {
    }
    template <typename U>
    HeapAllocator(const HeapAllocator<U>& other)
        : m_heap(other.heap())
    {
    }

    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(m_heap.allocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) { m_heap.release(p); }

    Heap heap() const { return m_heap; }

    template <typename U>
    bool operator==(const HeapAllocator<U>& other) const
    {
        return m_heap.table == other.heap().table && m_heap.handle == other.heap().handle;
    }
    template <typename U>
    bool operator!=(const HeapAllocator<U>& other) const
    {
        return !(*this == other);
    }

private:
    Heap m_heap;
};

template <typename T>
using HeapVector = std::vector<T, HeapAllocator<T>>;
using HeapString = std::basic_string<char, std::char_traits<char>, HeapAllocator<char>>;

} // namespace ve
