#pragma once

#include "SynthProtocol.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace ve::synth {

// One end of the stream socket between libve and its helper, and the framing on it:
// frames out, exact reads in. Owns its descriptor.
//
// With a deadline every call waits in poll() for at most the time left, so a peer that
// hangs costs no more than that (the engine's side). Without one (kNoDeadline) the calls
// block, as the helper's single thread wants them: one system call per read or write.
// A peer that is gone is Broken either way, never a signal: sends use MSG_NOSIGNAL.
class SynthSocket
{
public:
    using Clock = std::chrono::steady_clock;

    enum class Status { Ok, Timeout, Broken, Stopped };

    static constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

    SynthSocket() = default;
    explicit SynthSocket(int fd)
        : m_fd(fd)
    {
    }
    ~SynthSocket();
    SynthSocket(const SynthSocket&) = delete;
    SynthSocket& operator=(const SynthSocket&) = delete;

    // Closes the descriptor held and takes `fd` (-1: none).
    void reset(int fd = -1);
    bool isOpen() const { return m_fd >= 0; }
    // While `fd` is readable, every wait ends at once with Stopped (-1: none). The descriptor
    // is polled, never read or closed; it outlives resets.
    void setStopDescriptor(int fd) { m_stopFd = fd; }

    // Sends one frame whose payload is `head` followed by `body`; Broken when the payload
    // would exceed kMaxPayload.
    Status send(FrameType type, const void* head, uint32_t headLength, const void* body = nullptr,
                uint32_t bodyLength = 0, Clock::time_point deadline = kNoDeadline);
    // Reads exactly `size` bytes; Broken when the peer closes its end first.
    Status readExactly(void* data, size_t size, Clock::time_point deadline = kNoDeadline);

    // Reads the payload of `frame` into `payload` (any byte container with resize() and
    // data()); Broken when the frame announces more than kMaxPayload.
    template <typename Bytes>
    Status readPayload(const SynthFrame& frame, Bytes& payload, Clock::time_point deadline = kNoDeadline)
    {
        if (frame.length > kMaxPayload)
            return Status::Broken;
        payload.resize(frame.length);
        return frame.length ? readExactly(payload.data(), frame.length, deadline) : Status::Ok;
    }

    // Reads one whole frame; its payload replaces `payload`. Timeout as soon as the deadline
    // has passed, even while frames keep arriving.
    template <typename Bytes>
    Status receive(SynthFrame& frame, Bytes& payload, Clock::time_point deadline = kNoDeadline)
    {
        if (!isOpen())
            return Status::Broken;
        // A peer that streams without pause would otherwise never meet the deadline.
        if (Clock::now() >= deadline)
            return Status::Timeout;
        const Status status = readExactly(&frame, sizeof frame, deadline);
        return status == Status::Ok ? readPayload(frame, payload, deadline) : status;
    }

private:
    Status waitFor(short events, Clock::time_point deadline) const;

    int m_fd = -1;
    int m_stopFd = -1;
};

} // namespace ve::synth
