#pragma once

#include "EnginePlatform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One engine instance speaking with one voice, its output collected as the program's output
// callback receives it.
class EngineVoice
{
public:
    // Without a volume the instance keeps the engine's own.
    EngineVoice(EnginePlatform& engine, const std::string& voice, std::optional<uint16_t> volume = std::nullopt);
    ~EngineVoice();
    EngineVoice(const EngineVoice&) = delete;
    EngineVoice& operator=(const EngineVoice&) = delete;

    bool ok() const { return m_ok; }
    // Renders the text; false when the engine failed.
    bool speak(const std::string& text);
    // What the last text produced, and its sample rate.
    const std::vector<int16_t>& samples() const { return m_samples; }
    int rate() const { return m_rate; }

private:
    static uint32_t collect(VE_HINSTANCE instance, void* userData, VE_CALLBACKMSG* message);

    VE_HINSTANCE m_instance{};
    bool m_opened = false;
    bool m_ok = false;
    std::vector<char> m_lent = std::vector<char>(1320000);
    std::vector<int16_t> m_samples;
    int m_rate = 0;
};
