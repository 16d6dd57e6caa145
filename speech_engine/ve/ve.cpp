// The C entry points of libve.so: handle checks and the line that no C++ exception
// crosses. The work is done by Speech and Instance.
#include "ve.h"

#include "HandleRegistry.h"
#include "Instance.h"
#include "Speech.h"

#include <new>

using ve::HandleRegistry;
using ve::Heap;
using ve::HeapAllocator;
using ve::Instance;
using ve::Speech;

namespace {

template <typename Call>
uint32_t guarded(Call&& call) noexcept
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return VE_ERR_NO_MEMORY;
    } catch (...) {
        // Only the standard library's lock errors remain; the call did not happen.
        return VE_ERR_BUSY;
    }
}

} // namespace

extern "C" {

VE_API uint32_t ve_ttsInitialize(const VplatformInterfaces* interfaces, VE_HSPEECH* speech)
{
    return guarded([&]() -> uint32_t {
        if (!speech)
            return VE_ERR_INVALID_ARG;
        *speech = VE_HSPEECH{};
        if (!interfaces)
            return VE_ERR_INVALID_ARG;
        if (const uint32_t result = Speech::check(*interfaces))
            return result;
        const Heap heap{interfaces->heapInterface, interfaces->heapHandle};
        auto created = std::allocate_shared<Speech>(HeapAllocator<Speech>(heap), *interfaces);
        return HandleRegistry::instance().addSpeech(created, *speech) ? VE_OK : VE_ERR_NO_MEMORY;
    });
}

VE_API uint32_t ve_ttsOpen(VE_HSPEECH speech, void* heap, void* log, VE_HINSTANCE* instance)
{
    (void)log; // the engine writes no log
    return guarded([&]() -> uint32_t {
        if (!instance)
            return VE_ERR_INVALID_ARG;
        *instance = VE_HINSTANCE{};
        HandleRegistry& registry = HandleRegistry::instance();
        std::shared_ptr<Speech> owner = registry.findSpeech(speech);
        if (!owner)
            return VE_ERR_INVALID_HANDLE;
        const Heap instanceHeap{owner->heap().table, heap};
        auto created = std::allocate_shared<Instance>(HeapAllocator<Instance>(instanceHeap), owner, heap);
        VE_HINSTANCE handle{};
        if (const uint32_t result = registry.addInstance(created, owner.get(), handle))
            return result;
        if (const uint32_t result = created->open(handle)) {
            registry.removeInstance(handle);
            return result;
        }
        *instance = handle;
        return VE_OK;
    });
}

VE_API uint32_t ve_ttsSetParamList(VE_HINSTANCE instance, const VE_PARAM* params, uint32_t count)
{
    return guarded([&]() -> uint32_t {
        std::shared_ptr<Instance> target = HandleRegistry::instance().findInstance(instance);
        return target ? target->setParams(params, count) : VE_ERR_INVALID_HANDLE;
    });
}

VE_API uint32_t ve_ttsSetOutDevice(VE_HINSTANCE instance, const VE_OUTDEVINFO* device)
{
    return guarded([&]() -> uint32_t {
        std::shared_ptr<Instance> target = HandleRegistry::instance().findInstance(instance);
        return target ? target->setOutDevice(device) : VE_ERR_INVALID_HANDLE;
    });
}

VE_API uint32_t ve_ttsProcessText2Speech(VE_HINSTANCE instance, const VE_INTEXT* text)
{
    return guarded([&]() -> uint32_t {
        std::shared_ptr<Instance> target = HandleRegistry::instance().findInstance(instance);
        return target ? target->speak(text) : VE_ERR_INVALID_HANDLE;
    });
}

VE_API uint32_t ve_ttsClose(VE_HINSTANCE instance)
{
    return guarded([&]() -> uint32_t {
        HandleRegistry& registry = HandleRegistry::instance();
        std::shared_ptr<Instance> target = registry.findInstance(instance);
        if (!target)
            return VE_ERR_INVALID_HANDLE;
        if (target->inCallbackOnThisThread())
            return VE_ERR_BUSY;
        if (!registry.removeInstance(instance))
            return VE_ERR_INVALID_HANDLE; // closed by another thread meanwhile
        // Waits for a synthesis running on another thread, then ends the helper.
        target->shutdown();
        return VE_OK;
    });
}

VE_API uint32_t ve_ttsUnInitialize(VE_HSPEECH speech)
{
    return guarded([&]() -> uint32_t {
        HandleRegistry& registry = HandleRegistry::instance();
        std::shared_ptr<Speech> target = registry.findSpeech(speech);
        if (!target)
            return VE_ERR_INVALID_HANDLE;
        HandleRegistry::Instances open;
        const size_t count = registry.instancesOf(target.get(), open);
        for (size_t i = 0; i < count; ++i) {
            if (open[i]->inCallbackOnThisThread())
                return VE_ERR_BUSY;
        }
        for (auto& entry : open)
            entry.reset();
        // Instances still open are closed with the engine, so that no helper outlives it.
        HandleRegistry::Instances orphans;
        if (!registry.removeSpeech(speech, orphans))
            return VE_ERR_INVALID_HANDLE;
        for (auto& orphan : orphans) {
            if (orphan)
                orphan->shutdown();
        }
        return VE_OK;
    });
}

} // extern "C"
