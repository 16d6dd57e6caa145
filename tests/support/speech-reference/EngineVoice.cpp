#include "EngineVoice.h"

#include <cstdio>

EngineVoice::EngineVoice(EnginePlatform& engine, const std::string& voice, std::optional<uint16_t> volume)
{
    if (!engine.ok() || engine.open(m_instance) != VE_OK)
        return;
    m_opened = true;
    VE_PARAM params[2]{};
    params[0].id = VE_PARAM_VOICE;
    std::snprintf(params[0].value.text, sizeof params[0].value.text, "%s", voice.c_str());
    params[1].id = VE_PARAM_VOLUME;
    params[1].value.number = volume.value_or(0);
    const VE_OUTDEVINFO device{this, &EngineVoice::collect};
    m_ok = ve_ttsSetParamList(m_instance, params, volume ? 2 : 1) == VE_OK
        && ve_ttsSetOutDevice(m_instance, &device) == VE_OK;
}

EngineVoice::~EngineVoice()
{
    if (m_opened)
        ve_ttsClose(m_instance);
}

bool EngineVoice::speak(const std::string& text)
{
    m_samples.clear();
    const VE_INTEXT input{VE_TEXT_PLAIN, uint32_t(text.size()), text.data()};
    return m_ok && ve_ttsProcessText2Speech(m_instance, &input) == VE_OK;
}

uint32_t EngineVoice::collect(VE_HINSTANCE, void* userData, VE_CALLBACKMSG* message)
{
    auto* self = static_cast<EngineVoice*>(userData);
    auto* out = static_cast<VE_OUTDATA*>(message->param);
    if (message->code == VE_MSG_OUTBUF_REQ) {
        out->size = self->m_lent.size();
        out->buffer = self->m_lent.data();
    } else if (message->code == VE_MSG_OUTBUF_DONE && message->value != VE_OUTBUF_IGNORE) {
        const auto* samples = static_cast<const int16_t*>(out->buffer);
        self->m_samples.insert(self->m_samples.end(), samples, samples + out->size / 2);
        self->m_rate = int(out->sampleRate);
    }
    return 0;
}
