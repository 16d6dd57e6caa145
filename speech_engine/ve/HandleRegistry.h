#pragma once

#include "ve.h"

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>

namespace ve {

class Instance;
class Speech;

// The process-wide table of live engine objects behind the handles handed out. A
// handle is valid only while its object's slot holds the same object and check value,
// so a closed or made-up handle is recognised without ever being dereferenced. The
// table is fixed in size and allocates nothing. Thread-safe.
class HandleRegistry
{
public:
    static constexpr size_t kSlots = 64;
    using Instances = std::array<std::shared_ptr<Instance>, kSlots>;

    static HandleRegistry& instance();

    // False when every slot is taken.
    bool addSpeech(const std::shared_ptr<Speech>& speech, VE_HSPEECH& handle);
    // VE_OK; VE_ERR_INVALID_HANDLE when `owner` is no longer live, VE_ERR_NO_MEMORY when
    // every slot is taken.
    uint32_t addInstance(const std::shared_ptr<Instance>& instance, const Speech* owner, VE_HINSTANCE& handle);

    std::shared_ptr<Speech> findSpeech(VE_HSPEECH handle);
    std::shared_ptr<Instance> findInstance(VE_HINSTANCE handle);
    // The live instances opened on `owner`.
    size_t instancesOf(const Speech* owner, Instances& out);

    // Takes the object out of the table; null when the handle is not live (any more).
    std::shared_ptr<Instance> removeInstance(VE_HINSTANCE handle);
    // Takes the speech and every instance opened on it out of the table.
    std::shared_ptr<Speech> removeSpeech(VE_HSPEECH handle, Instances& orphans);

private:
    struct Slot
    {
        uintptr_t check = 0;
        const void* object = nullptr;
        std::shared_ptr<Speech> speech;
        std::shared_ptr<Instance> instance;
        const Speech* owner = nullptr;
    };

    Slot* find(const VE_HSAFE& handle);
    Slot* freeSlot();
    VE_HSAFE occupy(Slot& slot, const void* object);

    std::mutex m_mutex;
    std::array<Slot, kSlots> m_slots;
    uintptr_t m_nextCheck = 0;
};

} // namespace ve
