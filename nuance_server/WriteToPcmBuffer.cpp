#include "WriteToPcmBuffer.h"

#include "LogLevel.h"
#include "LogStream.h"
#include "VoiceEngine.h"

namespace {

void captureBuffer(const VE_OUTDATA* out)
{
    const quint64 bytes = out->size;
    VoiceEngine* engine = VoiceEngine::instance();
    // The engine never hands back more than it was lent; a larger count is not trusted.
    if (engine && out->buffer && bytes <= VoiceEngine::kOutputBufferBytes)
        engine->queue(static_cast<const short*>(out->buffer), static_cast<unsigned long>(bytes / 2));
    LogStream(nullptr, LogLevel::Info) << "[TTS] .." << static_cast<qulonglong>(bytes);
}

} // namespace

uint32_t writeToPCMBuffer(_VE_HSAFE instance, void* userData, VE_CALLBACKMSG* message)
{
    Q_UNUSED(instance);
    Q_UNUSED(userData);
    if (!message)
        return 0;
    auto* out = static_cast<VE_OUTDATA*>(message->param);
    switch (message->code) {
    case VE_MSG_BEGIN:
        LogStream(nullptr, LogLevel::Info) << "[TTS] ->";
        break;
    case VE_MSG_END:
        LogStream(nullptr, LogLevel::Info) << "[TTS] <-";
        break;
    case VE_MSG_OUTBUF_REQ:
        if (VoiceEngine* engine = VoiceEngine::instance(); engine && out) {
            out->size = VoiceEngine::kOutputBufferBytes;
            out->buffer = engine->outputBuffer();
        }
        break;
    case VE_MSG_OUTBUF_DONE:
        if (message->value != VE_OUTBUF_IGNORE && out)
            captureBuffer(out);
        break;
    default:
        LogStream(nullptr, LogLevel::Info) << "[TTS]" << QString::number(static_cast<qint32>(message->code), 16);
        break;
    }
    return 0;
}
