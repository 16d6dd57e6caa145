// The framing between the engine and its helper, over a socket pair: the engine's side
// waits with deadlines, the helper's side blocks.
#include "SynthSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using ve::synth::FrameType;
using ve::synth::kMaxPayload;
using ve::synth::SynthFrame;
using ve::synth::SynthSocket;
using Status = SynthSocket::Status;

namespace {

// Both ends of a fresh stream socket pair, small buffers so that a large frame needs many
// partial writes and reads.
struct SocketPair
{
    SocketPair()
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            const int small = 4096;
            for (int end : ends)
                ::setsockopt(end, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            engine.reset(ends[0]);
            helper.reset(ends[1]);
            engineFd = ends[0];
            helperFd = ends[1];
        }
    }
    SynthSocket engine;
    SynthSocket helper;
    // The same descriptors, for bytes that are no well-formed frame.
    int engineFd = -1;
    int helperFd = -1;
};

SynthSocket::Clock::time_point in(std::chrono::milliseconds time)
{
    return SynthSocket::Clock::now() + time;
}

std::vector<char> pattern(size_t size)
{
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

} // namespace

// The header in host order, then the payload's two parts back to back.
TEST(SynthSocket, AFrameIsItsHeaderThenHeadThenBody)
{
    SocketPair pair;
    ASSERT_TRUE(pair.engine.isOpen());
    const char head[] = {'a', 'b'};
    const char body[] = {'c', 'd', 'e'};
    ASSERT_EQ(pair.engine.send(FrameType::Configure, head, 2, body, 3, in(10s)), Status::Ok);

    char wire[sizeof(SynthFrame) + 5];
    ASSERT_EQ(pair.helper.readExactly(wire, sizeof wire), Status::Ok);
    const uint32_t type = uint32_t(FrameType::Configure);
    const uint32_t length = 5;
    EXPECT_EQ(std::memcmp(wire, &type, 4), 0);
    EXPECT_EQ(std::memcmp(wire + 4, &length, 4), 0);
    EXPECT_EQ(std::string(wire + 8, 5), "abcde");
}

// The largest frame either way, through buffers far smaller than it: every short write and
// short read is carried on, on the waiting side and on the blocking side alike.
TEST(SynthSocket, TheLargestFrameArrivesWholeBothWays)
{
    SocketPair pair;
    const std::vector<char> sent = pattern(kMaxPayload);

    std::vector<char> atHelper;
    std::thread helper([&] {
        SynthFrame frame{};
        if (pair.helper.readExactly(&frame, sizeof frame) == Status::Ok
            && pair.helper.readPayload(frame, atHelper) == Status::Ok)
            pair.helper.send(FrameType::Audio, atHelper.data(), uint32_t(atHelper.size()));
    });
    EXPECT_EQ(pair.engine.send(FrameType::Speak, sent.data(), uint32_t(sent.size()) / 2, sent.data() + sent.size() / 2,
                               uint32_t(sent.size() / 2), in(60s)),
              Status::Ok);
    SynthFrame frame{};
    std::vector<char> atEngine;
    EXPECT_EQ(pair.engine.receive(frame, atEngine, in(60s)), Status::Ok);
    helper.join();
    EXPECT_EQ(frame.type, FrameType::Audio);
    EXPECT_TRUE(atHelper == sent);
    EXPECT_TRUE(atEngine == sent);
}

TEST(SynthSocket, AFrameAboveTheLimitIsRefusedEitherWay)
{
    SocketPair pair;
    const std::vector<char> big(kMaxPayload + 1);
    EXPECT_EQ(pair.engine.send(FrameType::Speak, big.data(), kMaxPayload, big.data(), 1, in(10s)), Status::Broken);
    EXPECT_EQ(pair.helper.send(FrameType::Audio, big.data(), kMaxPayload + 1), Status::Broken);

    // Nothing of them went out: the first thing read is the next frame.
    ASSERT_EQ(pair.engine.send(FrameType::Done, nullptr, 0, nullptr, 0, in(10s)), Status::Ok);
    SynthFrame frame{};
    std::vector<char> payload;
    ASSERT_EQ(pair.helper.receive(frame, payload), Status::Ok);
    EXPECT_EQ(frame.type, FrameType::Done);

    const SynthFrame announced{FrameType::Audio, kMaxPayload + 1};
    ASSERT_EQ(::write(pair.helperFd, &announced, sizeof announced), ssize_t(sizeof announced));
    EXPECT_EQ(pair.engine.receive(frame, payload, in(10s)), Status::Broken);
}

// A peer that is gone, before or in the middle of a frame, is Broken on both sides: no
// wait, no SIGPIPE.
TEST(SynthSocket, APeerThatIsGoneIsBroken)
{
    const std::vector<char> payload = pattern(256 * 1024);
    for (const bool midFrame : {false, true}) {
        SCOPED_TRACE(midFrame ? "mid-frame" : "between frames");
        for (const bool helperSide : {false, true}) {
            SCOPED_TRACE(helperSide ? "helper reads, blocking" : "engine reads, with a deadline");
            SocketPair pair;
            SynthSocket& reader = helperSide ? pair.helper : pair.engine;
            SynthSocket& peer = helperSide ? pair.engine : pair.helper;
            const int peerFd = helperSide ? pair.engineFd : pair.helperFd;
            const auto deadline = helperSide ? SynthSocket::kNoDeadline : in(60s);
            if (midFrame) {
                const SynthFrame header{FrameType::Audio, 100};
                ASSERT_EQ(::write(peerFd, &header, sizeof header), ssize_t(sizeof header));
                ASSERT_EQ(::write(peerFd, payload.data(), 10), 10);
            }
            peer.reset();
            SynthFrame frame{};
            std::vector<char> received;
            EXPECT_EQ(reader.receive(frame, received, deadline), Status::Broken);
            EXPECT_EQ(reader.send(FrameType::Audio, payload.data(), uint32_t(payload.size()), nullptr, 0, deadline),
                      Status::Broken);
        }
    }
}

// The engine's side never waits past its deadline: not for a silent helper, not for one
// that does not read, and not while frames keep coming.
TEST(SynthSocket, TheEnginesSideGivesUpAtTheDeadline)
{
    SocketPair pair;
    SynthFrame frame{};
    std::vector<char> payload;
    const auto started = SynthSocket::Clock::now();
    EXPECT_EQ(pair.engine.receive(frame, payload, in(200ms)), Status::Timeout);

    const std::vector<char> big = pattern(kMaxPayload);
    EXPECT_EQ(pair.engine.send(FrameType::Speak, big.data(), kMaxPayload, nullptr, 0, in(200ms)), Status::Timeout);
    EXPECT_LT(SynthSocket::Clock::now() - started, 20s);

    SocketPair streaming;
    ASSERT_EQ(streaming.helper.send(FrameType::Audio, big.data(), 64), Status::Ok);
    EXPECT_EQ(streaming.engine.receive(frame, payload, SynthSocket::Clock::now() - 1ms), Status::Timeout);
    EXPECT_EQ(streaming.engine.receive(frame, payload, in(10s)), Status::Ok);
}
