#pragma once

#include "ve.h"
#include "vplatform.h"

#include <cstdint>
#include <string>

// The speech engine fed by the real platform layer over one voice-data folder, initialised
// as the program initialises it.
class EnginePlatform
{
public:
    explicit EnginePlatform(const std::string& voiceDirectory);
    ~EnginePlatform();
    EnginePlatform(const EnginePlatform&) = delete;
    EnginePlatform& operator=(const EnginePlatform&) = delete;

    uint32_t initResult() const { return m_initResult; }
    bool ok() const { return m_initialized; }
    VE_HSPEECH speech() const { return m_speech; }
    VplatformInterfaces& interfaces() { return m_interfaces; }

    uint32_t open(VE_HINSTANCE& instance);
    void uninitialize();

private:
    std::string m_directory;
    VplatformInterfaces m_interfaces{};
    VplatformInstall m_install{};
    const char* m_paths[1]{};
    VE_HSPEECH m_speech{};
    uint32_t m_initResult = 0;
    bool m_initialized = false;
};
