#pragma once

#include "ve.h"
#include "vplatform.h"

#include <cstdint>
#include <string>
#include <vector>

// What the output callback saw during one synthesis.
struct Capture
{
    std::vector<uint32_t> codes;
    std::vector<int16_t> samples;
    std::vector<char> lent = std::vector<char>(1320000);
    uint32_t failOnCode = 0;          // return an error for this message code
    VE_HINSTANCE closeFromCallback{}; // try to close this instance from inside the callback
    uint32_t closeResult = 0;
    std::vector<uint32_t> rates;
    std::vector<uint32_t> channels;

    void clear()
    {
        codes.clear();
        samples.clear();
        rates.clear();
        channels.clear();
    }
};

uint32_t captureCallback(VE_HINSTANCE instance, void* userData, VE_CALLBACKMSG* message);

// The engine fed by the real platform layer over a voice-data folder: interfaces,
// speech handle, and helpers to open instances and speak.
class EngineHarness
{
public:
    explicit EngineHarness(const std::string& voiceDirectory);
    ~EngineHarness();
    EngineHarness(const EngineHarness&) = delete;
    EngineHarness& operator=(const EngineHarness&) = delete;

    uint32_t initResult() const { return m_initResult; }
    VE_HSPEECH speech() const { return m_speech; }
    VplatformInterfaces& interfaces() { return m_interfaces; }

    uint32_t open(VE_HINSTANCE& instance);
    // Opens an instance with the voice at the given volume, output into `capture`.
    uint32_t openWithVoice(VE_HINSTANCE& instance, const std::string& voice, Capture& capture, uint16_t volume = 100);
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

VE_PARAM numberParam(uint32_t id, uint16_t value);
VE_PARAM textParam(uint32_t id, const std::string& value);
uint32_t setVoice(VE_HINSTANCE instance, const std::string& voice);
uint32_t speak(VE_HINSTANCE instance, const std::string& text);

std::string sourceVoices();
// The test's own voice tree: the same American English voice data for each synthesiser.
std::string synthesiserVoices();
// Child processes of this process running the synthesis helper.
int helperProcessCount();
std::vector<int> helperProcessIds();
