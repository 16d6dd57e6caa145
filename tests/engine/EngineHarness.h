#pragma once

#include "EnginePlatform.h"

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

// The engine fed by the real platform layer over a voice-data folder, with a helper to
// open instances as the program configures them.
class EngineHarness : public EnginePlatform
{
public:
    using EnginePlatform::EnginePlatform;

    // Opens an instance with the voice at the given volume, output into `capture`.
    uint32_t openWithVoice(VE_HINSTANCE& instance, const std::string& voice, Capture& capture, uint16_t volume = 100);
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
