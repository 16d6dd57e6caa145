#pragma once

#include "HeapAllocator.h"
#include "HelperProcess.h"
#include "Resampler.h"
#include "VoiceData.h"
#include "ve.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace ve {

class Speech;

// One open engine instance (behind a VE_HINSTANCE): its settings, its voice, its
// synthesis helper process and its output device. Public calls may come from any
// thread; they are serialised by the instance's lock.
class Instance
{
public:
    static constexpr unsigned kOutputRate = 22000;

    Instance(std::shared_ptr<Speech> speech, void* heapHandle);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Starts the helper; VE_OK or VE_ERR_HELPER_START.
    uint32_t open(VE_HINSTANCE self);
    uint32_t setParams(const VE_PARAM* params, uint32_t count);
    uint32_t setOutDevice(const VE_OUTDEVINFO* device);
    uint32_t speak(const VE_INTEXT* text);
    // Ends the helper; the instance is unusable afterwards.
    void shutdown();

    // True while this thread is inside the instance's output callback.
    bool inCallbackOnThisThread() const { return m_callbackThread.load() == std::this_thread::get_id(); }

private:
    struct Settings
    {
        unsigned volume = 100;
        unsigned timeLimitMs = 20000;
        uint16_t encoding = 0;
        uint16_t setting19 = 0;
        uint16_t setting20 = 0;
        int stopFd = -1;
    };

    uint32_t checkParams(const VE_PARAM* params, uint32_t count, Settings& settings, const char*& voice) const;
    uint32_t loadVoice(const char* name, HelperProcess::Clock::time_point deadline);
    uint32_t configureHelper(const VoiceData& voice, HelperProcess::Clock::time_point deadline);
    uint32_t synthesize(HelperProcess::Clock::time_point deadline);
    // Ends the helper; the next request starts a fresh one.
    void dropHelper();
    uint32_t deliver(const int16_t* samples, size_t count);
    uint32_t notify(uint32_t code, uint32_t value, void* param);

    std::shared_ptr<Speech> m_speech;
    Heap m_heap;
    VE_HINSTANCE m_self{};
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_callbackThread{};

    Settings m_settings;
    bool m_hasVoice = false;
    VoiceData m_voice;
    VoiceData m_candidate;
    HeapString m_dataText;
    VE_OUTDEVINFO m_device{};

    HelperProcess m_helper;
    bool m_helperConfigured = false;
    int m_helperRate = 0;

    Resampler m_resampler;
    HeapString m_text;
    HeapVector<char> m_payload;
    HeapVector<int16_t> m_held;
    bool m_closed = false;
};

} // namespace ve
