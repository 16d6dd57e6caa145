#pragma once

#include "HeapAllocator.h"
#include "SynthSocket.h"

#include <chrono>
#include <cstdint>
#include <sys/types.h>

namespace ve {

// One running synthesis helper program and the socket to it. Every wait has a
// deadline; a helper that misses one is killed. Owned by one engine instance and used
// under its lock.
class HelperProcess
{
public:
    using Clock = synth::SynthSocket::Clock;
    using Status = synth::SynthSocket::Status;

    HelperProcess() = default;
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Starts the helper program; false when it cannot be found or started.
    bool start();
    // Kills the helper (if any) and reaps it; afterwards running() is false.
    void stop();
    bool running() const { return m_pid > 0; }
    // Whether the process still exists (it may have died between requests).
    bool alive();

    Status send(synth::FrameType type, const void* head, uint32_t headLength, const void* body, uint32_t bodyLength,
                Clock::time_point deadline)
    {
        return m_socket.send(type, head, headLength, body, bodyLength, deadline);
    }
    // Every later wait ends with Stopped once `fd` is readable (-1: none).
    void setStopDescriptor(int fd) { m_socket.setStopDescriptor(fd); }
    // Reads one frame; its payload replaces `payload`.
    Status receive(synth::SynthFrame& frame, HeapVector<char>& payload, Clock::time_point deadline)
    {
        return m_socket.receive(frame, payload, deadline);
    }

    // Where the helper program is found: $VE_SYNTH_HELPER if set, else "ve-synth" in the
    // folder that holds libve.so. Empty when neither can be determined.
    static const char* helperPath();

private:
    pid_t m_pid = -1;
    synth::SynthSocket m_socket;
};

} // namespace ve
