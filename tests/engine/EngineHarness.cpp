#include "EngineHarness.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

uint32_t captureCallback(VE_HINSTANCE, void* userData, VE_CALLBACKMSG* message)
{
    auto* capture = static_cast<Capture*>(userData);
    capture->codes.push_back(message->code);
    if (capture->closeFromCallback.object)
        capture->closeResult = ve_ttsClose(capture->closeFromCallback);
    if (capture->failOnCode == message->code)
        return 0x80000001u;
    auto* out = static_cast<VE_OUTDATA*>(message->param);
    if (message->code == VE_MSG_OUTBUF_REQ) {
        out->size = capture->lent.size();
        out->buffer = capture->lent.data();
    } else if (message->code == VE_MSG_OUTBUF_DONE && message->value != VE_OUTBUF_IGNORE) {
        const auto* samples = static_cast<const int16_t*>(out->buffer);
        capture->samples.insert(capture->samples.end(), samples, samples + out->size / 2);
        capture->rates.push_back(out->sampleRate);
        capture->channels.push_back(out->channels);
    }
    return 0;
}

uint32_t EngineHarness::openWithVoice(VE_HINSTANCE& instance, const std::string& voice, Capture& capture,
                                      uint16_t volume)
{
    if (const uint32_t result = open(instance))
        return result;
    const VE_PARAM params[] = {numberParam(VE_PARAM_VOLUME, volume), numberParam(19, 1), numberParam(20, 3),
                               textParam(VE_PARAM_VOICE, voice), numberParam(7, 2)};
    if (const uint32_t result = ve_ttsSetParamList(instance, params, 5))
        return result;
    const VE_PARAM after = numberParam(20, 12);
    ve_ttsSetParamList(instance, &after, 1);
    const VE_OUTDEVINFO device{&capture, &captureCallback};
    return ve_ttsSetOutDevice(instance, &device);
}

VE_PARAM numberParam(uint32_t id, uint16_t value)
{
    VE_PARAM param{};
    param.id = id;
    param.value.number = value;
    return param;
}

VE_PARAM textParam(uint32_t id, const std::string& value)
{
    VE_PARAM param{};
    param.id = id;
    std::strncpy(param.value.text, value.c_str(), sizeof param.value.text - 1);
    return param;
}

uint32_t setVoice(VE_HINSTANCE instance, const std::string& voice)
{
    const VE_PARAM param = textParam(VE_PARAM_VOICE, voice);
    return ve_ttsSetParamList(instance, &param, 1);
}

uint32_t speak(VE_HINSTANCE instance, const std::string& text)
{
    const VE_INTEXT input{VE_TEXT_PLAIN, text.size(), text.data()};
    return ve_ttsProcessText2Speech(instance, &input);
}

std::string sourceVoices()
{
    const char* source = std::getenv("VIZORO_SOURCE_DIR");
    return std::string(source ? source : ".") + "/voices";
}

std::string synthesiserVoices()
{
    const char* source = std::getenv("VIZORO_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/engine/voices";
}

std::vector<int> helperProcessIds()
{
    std::vector<int> ids;
    const int self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return ids;
    while (dirent* entry = ::readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        if (parent == self && comm == "ve-synth") // zombies count: a helper must be reaped too
            ids.push_back(pid);
    }
    ::closedir(proc);
    return ids;
}

int helperProcessCount()
{
    return int(helperProcessIds().size());
}
