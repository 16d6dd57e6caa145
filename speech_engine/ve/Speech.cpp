#include "Speech.h"

namespace ve {

namespace {

// Voice data files are a few lines; anything bigger is not ours.
constexpr uint32_t kMaxDataBytes = 64 * 1024;

// Closes a data stream on every path out.
class StreamCloser
{
public:
    StreamCloser(const VplatformDataStreamInterface* streams, void* handle)
        : m_streams(streams)
        , m_handle(handle)
    {
    }
    ~StreamCloser() { m_streams->Close(m_handle); }
    StreamCloser(const StreamCloser&) = delete;
    StreamCloser& operator=(const StreamCloser&) = delete;

private:
    const VplatformDataStreamInterface* m_streams;
    void* m_handle;
};

} // namespace

uint32_t Speech::check(const VplatformInterfaces& interfaces)
{
    const VplatformHeapInterface* heap = interfaces.heapInterface;
    const VplatformDataStreamInterface* streams = interfaces.dataStreamInterface;
    if (!heap || !heap->Malloc || !heap->Free)
        return VE_ERR_BAD_INTERFACES;
    if (!streams || !streams->Open || !streams->Close || !streams->Read || !streams->GetSize)
        return VE_ERR_BAD_INTERFACES;
    if (!interfaces.dataClassHandle)
        return VE_ERR_BAD_INTERFACES;
    return VE_OK;
}

Speech::Speech(const VplatformInterfaces& interfaces)
    : m_heap{interfaces.heapInterface, interfaces.heapHandle}
    , m_streams(interfaces.dataStreamInterface)
    , m_broker(interfaces.dataClassHandle)
    , m_voices(m_heap)
{
    m_voices.parse(interfaces.brokerHeader);
}

uint32_t Speech::readData(const char* identifier, void* heapHandle, HeapString& out) const
{
    void* stream = nullptr;
    if (m_streams->Open(m_broker, heapHandle, identifier, "rb", &stream) != 0 || !stream)
        return VE_ERR_VOICE_NOT_INSTALLED;
    StreamCloser closer(m_streams, stream);
    const uint32_t size = m_streams->GetSize(stream);
    if (size == 0 || size > kMaxDataBytes)
        return VE_ERR_VOICE_DATA;
    out.resize(size);
    if (m_streams->Read(out.data(), 1, size, stream) != size)
        return VE_ERR_VOICE_DATA;
    return VE_OK;
}

} // namespace ve
