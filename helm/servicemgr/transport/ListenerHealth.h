#pragma once

#include <QString>

#include <atomic>
#include <memory>

// A data listener's part of the health report: the age of the last message it accepted
// and whether its broadcasts stopped ("no data from <interface>" makes the report
// degraded). Entered in the report while it lives. The two notes are plain atomic stores,
// cheap enough for every message; any thread.
class ListenerHealth
{
public:
    explicit ListenerHealth(const QString& interface);
    ~ListenerHealth();

    ListenerHealth(const ListenerHealth&) = delete;
    ListenerHealth& operator=(const ListenerHealth&) = delete;

    // `timestamp`: the receive time in milliseconds of the listeners' monotonic clock.
    void messageAccepted(long long timestamp);
    void timedOut();

private:
    struct State
    {
        std::atomic<long long> lastMessage{0};
        std::atomic<bool> timedOut{false};
    };

    QString mInterface;
    // Shared with the report's readers, which may still hold it after this is gone.
    std::shared_ptr<State> mState;
};
