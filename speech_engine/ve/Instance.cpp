#include "Instance.h"

#include "Speech.h"
#include "TextPreparer.h"

#include <algorithm>
#include <cstring>

namespace ve {

using synth::FrameType;
using synth::SynthFrame;
using Clock = HelperProcess::Clock;

namespace {

// A text whose speech runs longer than this is handed over in parts while it is still
// being synthesised; anything shorter is delivered only once it is complete, so a failed
// synthesis delivers nothing and a retry never repeats a fragment.
constexpr size_t kHoldSamples = 30 * Instance::kOutputRate;

constexpr uint32_t kMaxParams = 256;

bool isBlank(const HeapString& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Voice names are broker identifiers: a dot or a path separator would make the platform
// layer read the name as a file path.
bool isPlainName(const char* name)
{
    if (!*name)
        return false;
    for (const char* p = name; *p; ++p) {
        if (*p == '.' || *p == '/' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20)
            return false;
    }
    return true;
}

// Marks the calling thread as the one inside the output callback for one synthesis.
class CallbackScope
{
public:
    explicit CallbackScope(std::atomic<std::thread::id>& owner)
        : m_owner(owner)
    {
        m_owner = std::this_thread::get_id();
    }
    ~CallbackScope() { m_owner = std::thread::id(); }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    std::atomic<std::thread::id>& m_owner;
};

uint32_t failure(HelperProcess::Status status)
{
    switch (status) {
    case HelperProcess::Status::Timeout:
        return VE_ERR_TIMEOUT;
    case HelperProcess::Status::Stopped:
        return VE_ERR_STOPPED;
    default:
        return VE_ERR_SYNTH_FAILED;
    }
}

} // namespace

Instance::Instance(std::shared_ptr<Speech> speech, void* heapHandle)
    : m_speech(std::move(speech))
    , m_heap{m_speech->heap().table, heapHandle}
    , m_voice(m_heap)
    , m_candidate(m_heap)
    , m_dataText(HeapAllocator<char>(m_heap))
    , m_resampler(m_heap)
    , m_text(HeapAllocator<char>(m_heap))
    , m_payload(HeapAllocator<char>(m_heap))
    , m_held(HeapAllocator<int16_t>(m_heap))
{
}

Instance::~Instance() = default;

uint32_t Instance::open(VE_HINSTANCE self)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_self = self;
    return m_helper.start() ? VE_OK : VE_ERR_HELPER_START;
}

void Instance::shutdown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_helper.stop();
}

uint32_t Instance::checkParams(const VE_PARAM* params, uint32_t count, Settings& settings, const char*& voice) const
{
    for (uint32_t i = 0; i < count; ++i) {
        const VE_PARAM& param = params[i];
        const uint16_t number = param.value.number;
        switch (param.id) {
        case VE_PARAM_VOICE:
            if (!std::memchr(param.value.text, '\0', sizeof param.value.text))
                return VE_ERR_BAD_PARAM_VALUE;
            if (!isPlainName(param.value.text) || !m_speech->isInstalled(param.value.text))
                return VE_ERR_VOICE_NOT_INSTALLED;
            voice = param.value.text;
            break;
        case VE_PARAM_INPUT_ENCODING:
            settings.encoding = number;
            break;
        case VE_PARAM_VOLUME:
            if (number > 100)
                return VE_ERR_BAD_PARAM_VALUE;
            settings.volume = number;
            break;
        case VE_PARAM_SETTING_19:
            settings.setting19 = number;
            break;
        case VE_PARAM_SETTING_20:
            settings.setting20 = number;
            break;
        case VE_PARAM_TIME_LIMIT:
            if (number == 0)
                return VE_ERR_BAD_PARAM_VALUE;
            settings.timeLimitMs = number;
            break;
        case VE_PARAM_STOP_DESCRIPTOR:
            settings.stopFd = number ? int(number) : -1;
            break;
        default:
            return VE_ERR_UNKNOWN_PARAM;
        }
    }
    return VE_OK;
}

uint32_t Instance::setParams(const VE_PARAM* params, uint32_t count)
{
    if (inCallbackOnThisThread())
        return VE_ERR_BUSY;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return VE_ERR_INVALID_HANDLE;
    if ((!params && count) || count > kMaxParams)
        return VE_ERR_INVALID_ARG;
    // All or nothing: check every entry, load the voice, then apply.
    Settings settings = m_settings;
    const char* voice = nullptr;
    if (const uint32_t result = checkParams(params, count, settings, voice))
        return result;
    m_helper.setStopDescriptor(settings.stopFd);
    if (voice) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(settings.timeLimitMs);
        try {
            if (const uint32_t result = loadVoice(voice, deadline))
                return result;
        } catch (...) {
            dropHelper(); // its answer may be unread: never let it answer the next request
            throw;
        }
    }
    m_settings = settings;
    return VE_OK;
}

uint32_t Instance::loadVoice(const char* name, Clock::time_point deadline)
{
    if (const uint32_t result = m_speech->readData(name, m_heap.handle, m_dataText))
        return result;
    if (!m_candidate.parse(m_dataText))
        return VE_ERR_VOICE_DATA;
    // Let the synthesiser judge the voice now, so that a voice it cannot render fails
    // here rather than at the first text.
    if (const uint32_t result = configureHelper(m_candidate, deadline))
        return result;
    m_voice = m_candidate;
    m_hasVoice = true;
    return VE_OK;
}

uint32_t Instance::configureHelper(const VoiceData& voice, Clock::time_point deadline)
{
    m_helperConfigured = false;
    if (!m_helper.alive() && !m_helper.start())
        return VE_ERR_HELPER_START;
    const synth::SynthVoiceSettings settings{voice.rate(), voice.pitch(), voice.range(), voice.synthesiser()};
    HelperProcess::Status status = m_helper.send(FrameType::Configure, &settings, sizeof settings,
                                                 voice.synthVoice().data(), uint32_t(voice.synthVoice().size()),
                                                 deadline);
    SynthFrame frame{};
    if (status == HelperProcess::Status::Ok)
        status = m_helper.receive(frame, m_payload, deadline);
    if (status != HelperProcess::Status::Ok) {
        dropHelper();
        return status == HelperProcess::Status::Broken ? VE_ERR_HELPER_START : failure(status);
    }
    if (frame.type == FrameType::Failed)
        return VE_ERR_VOICE_DATA;
    int32_t rate = 0;
    if (frame.type == FrameType::Ready && m_payload.size() == sizeof rate)
        std::memcpy(&rate, m_payload.data(), sizeof rate);
    if (rate <= 0) {
        dropHelper();
        return VE_ERR_HELPER_START;
    }
    m_helperRate = rate;
    m_helperConfigured = true;
    return VE_OK;
}

uint32_t Instance::setOutDevice(const VE_OUTDEVINFO* device)
{
    if (inCallbackOnThisThread())
        return VE_ERR_BUSY;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return VE_ERR_INVALID_HANDLE;
    if (!device || !device->callback)
        return VE_ERR_INVALID_ARG;
    m_device = *device;
    return VE_OK;
}

uint32_t Instance::speak(const VE_INTEXT* text)
{
    if (inCallbackOnThisThread())
        return VE_ERR_BUSY;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return VE_ERR_INVALID_HANDLE;
    if (!text || (text->size && !text->text) || text->size > synth::kMaxPayload)
        return VE_ERR_INVALID_ARG;
    if (text->format != VE_TEXT_PLAIN)
        return VE_ERR_TEXT_FORMAT;
    if (!m_hasVoice)
        return VE_ERR_NO_VOICE;
    if (!m_device.callback)
        return VE_ERR_NO_OUTPUT;

    TextPreparer::prepare(static_cast<const char*>(text->text), size_t(text->size), m_text);
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_settings.timeLimitMs);
    CallbackScope scope(m_callbackThread);
    uint32_t result = VE_OK;
    try {
        result = notify(VE_MSG_BEGIN, 0, nullptr) ? VE_ERR_CALLBACK : synthesize(deadline);
    } catch (...) {
        dropHelper(); // it may still be speaking: never let it answer the next text
        throw;
    }
    if (notify(VE_MSG_END, 0, nullptr) && result == VE_OK)
        result = VE_ERR_CALLBACK;
    return result;
}

uint32_t Instance::synthesize(Clock::time_point deadline)
{
    m_held.clear();
    if (isBlank(m_text))
        return VE_OK;
    if (m_text.size() > synth::kMaxPayload)
        return VE_ERR_INVALID_ARG; // address reading spread a huge text beyond the limit
    if (!m_helper.alive() || !m_helperConfigured) {
        if (const uint32_t result = configureHelper(m_voice, deadline))
            return result == VE_ERR_TIMEOUT || result == VE_ERR_STOPPED ? result : VE_ERR_SYNTH_FAILED;
    }
    if (!m_resampler.start(m_helperRate, kOutputRate))
        return VE_ERR_SYNTH_FAILED;

    HelperProcess::Status status = m_helper.send(FrameType::Speak, m_text.data(), uint32_t(m_text.size()), nullptr, 0,
                                                 deadline);
    while (status == HelperProcess::Status::Ok) {
        SynthFrame frame{};
        status = m_helper.receive(frame, m_payload, deadline);
        if (status != HelperProcess::Status::Ok)
            break;
        switch (frame.type) {
        case FrameType::Audio: {
            const auto* samples = reinterpret_cast<const int16_t*>(m_payload.data());
            m_resampler.feed(samples, m_payload.size() / sizeof(int16_t), m_settings.volume, m_held);
            if (m_held.size() >= kHoldSamples) {
                const uint32_t result = deliver(m_held.data(), m_held.size());
                m_held.clear();
                if (result) {
                    dropHelper(); // it is still speaking: start afresh next time
                    return result;
                }
            }
            break;
        }
        case FrameType::Done:
            m_resampler.finish(m_settings.volume, m_held);
            return deliver(m_held.data(), m_held.size());
        case FrameType::Failed:
            return VE_ERR_SYNTH_FAILED;
        default:
            status = HelperProcess::Status::Broken;
            break;
        }
    }
    dropHelper();
    return failure(status);
}

void Instance::dropHelper()
{
    m_helper.stop();
    m_helperConfigured = false;
}

uint32_t Instance::deliver(const int16_t* samples, size_t count)
{
    while (count) {
        VE_OUTDATA out{kOutputRate, 1, 0, nullptr};
        if (notify(VE_MSG_OUTBUF_REQ, 0, &out))
            return VE_ERR_CALLBACK;
        if (!out.buffer || out.size < sizeof(int16_t))
            return VE_ERR_NO_OUTPUT;
        const size_t n = std::min<uint64_t>(count, out.size / sizeof(int16_t));
        std::memcpy(out.buffer, samples, n * sizeof(int16_t));
        out.size = n * sizeof(int16_t);
        if (notify(VE_MSG_OUTBUF_DONE, 0, &out))
            return VE_ERR_CALLBACK;
        samples += n;
        count -= n;
    }
    return VE_OK;
}

uint32_t Instance::notify(uint32_t code, uint32_t value, void* param)
{
    VE_CALLBACKMSG message{code, value, param};
    return m_device.callback(m_self, m_device.userData, &message);
}

} // namespace ve
