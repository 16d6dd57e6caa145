#include "HandleRegistry.h"

#include <algorithm>
#include <chrono>

namespace ve {

HandleRegistry& HandleRegistry::instance()
{
    // Never destroyed: an engine call on another thread may still run while the process
    // exits. Helpers left running end with their host (see ve-synth).
    static HandleRegistry* registry = new HandleRegistry;
    return *registry;
}

HandleRegistry::Slot* HandleRegistry::find(const VE_HSAFE& handle)
{
    if (!handle.object || !handle.check)
        return nullptr;
    for (Slot& slot : m_slots) {
        if (slot.check == handle.check && slot.object == handle.object)
            return &slot;
    }
    return nullptr;
}

HandleRegistry::Slot* HandleRegistry::freeSlot()
{
    for (Slot& slot : m_slots) {
        if (!slot.check)
            return &slot;
    }
    return nullptr;
}

VE_HSAFE HandleRegistry::occupy(Slot& slot, const void* object)
{
    if (!m_nextCheck) {
        // Start somewhere unpredictable so that handles of an earlier run never match.
        m_nextCheck = uintptr_t(std::chrono::steady_clock::now().time_since_epoch().count()) | 1u;
    }
    m_nextCheck += 2; // odd, hence never zero
    slot.check = m_nextCheck;
    slot.object = object;
    return VE_HSAFE{const_cast<void*>(object), slot.check};
}

bool HandleRegistry::addSpeech(const std::shared_ptr<Speech>& speech, VE_HSPEECH& handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot* slot = freeSlot();
    if (!slot)
        return false;
    slot->speech = speech;
    handle = occupy(*slot, speech.get());
    return true;
}

uint32_t HandleRegistry::addInstance(const std::shared_ptr<Instance>& instance, const Speech* owner,
                                     VE_HINSTANCE& handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The engine may have been shut down by another thread since the caller found it.
    const bool ownerLive = std::any_of(m_slots.begin(), m_slots.end(),
                                       [&](const Slot& slot) { return slot.check && slot.speech.get() == owner; });
    if (!ownerLive)
        return VE_ERR_INVALID_HANDLE;
    Slot* slot = freeSlot();
    if (!slot)
        return VE_ERR_NO_MEMORY;
    slot->instance = instance;
    slot->owner = owner;
    handle = occupy(*slot, instance.get());
    return VE_OK;
}

std::shared_ptr<Speech> HandleRegistry::findSpeech(VE_HSPEECH handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot* slot = find(handle);
    return slot ? slot->speech : nullptr;
}

std::shared_ptr<Instance> HandleRegistry::findInstance(VE_HINSTANCE handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot* slot = find(handle);
    return slot ? slot->instance : nullptr;
}

size_t HandleRegistry::instancesOf(const Speech* owner, Instances& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t count = 0;
    for (Slot& slot : m_slots) {
        if (slot.check && slot.instance && slot.owner == owner)
            out[count++] = slot.instance;
    }
    return count;
}

std::shared_ptr<Instance> HandleRegistry::removeInstance(VE_HINSTANCE handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot* slot = find(handle);
    if (!slot || !slot->instance)
        return nullptr;
    std::shared_ptr<Instance> instance = std::move(slot->instance);
    *slot = Slot{};
    return instance;
}

std::shared_ptr<Speech> HandleRegistry::removeSpeech(VE_HSPEECH handle, Instances& orphans)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot* slot = find(handle);
    if (!slot || !slot->speech)
        return nullptr;
    std::shared_ptr<Speech> speech = std::move(slot->speech);
    *slot = Slot{};
    size_t count = 0;
    for (Slot& other : m_slots) {
        if (other.check && other.instance && other.owner == speech.get()) {
            orphans[count++] = std::move(other.instance);
            other = Slot{};
        }
    }
    return speech;
}

} // namespace ve
