#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Runs blocking calls on a thread of its own, so that the caller can stop waiting for one at
// a deadline, or as soon as the process is told to terminate, even when the call itself
// cannot be interrupted (a write stuck inside a driver or an ALSA plugin).
//
// A worker whose call is still running when its caller gives up is abandoned: it finishes
// that call in the background, then runs the cleanup it was handed (unless the process is
// terminating by then) and ends by itself. Nobody waits for it; the owner makes a new worker.
// One caller thread at a time. Internal to the library (AlsaPlaybackDevice), so not exported.
class DeadlineWorker
{
public:
    using Clock = std::chrono::steady_clock;
    using Call = std::function<int()>;

    enum class Outcome {
        Finished,    // the call returned; its result is given
        TimedOut,    // the deadline passed first
        Terminating, // SIGTERM/SIGINT arrived first (only for interruptible waits)
    };

    // A worker with its thread started, or null when no thread can be started (the process
    // or its control group is out of tasks); `*reason` then says why.
    static std::unique_ptr<DeadlineWorker> create(std::string* reason);
    // Ends and joins the idle thread; an abandoned one is left alone.
    ~DeadlineWorker();

    DeadlineWorker(const DeadlineWorker&) = delete;
    DeadlineWorker& operator=(const DeadlineWorker&) = delete;

    // Runs `call` on the worker thread and waits for it until `deadline`. An interruptible
    // wait also ends when termination is requested; once it has been, such a call is not
    // started at all. `*result` is set when the outcome is Finished.
    Outcome run(Call call, Clock::time_point deadline, bool interruptible, int* result);
    // True while a call that the caller gave up on is still running.
    bool isBusy() const;
    // Leaves a busy worker to its call; `cleanup` runs on its thread once the call returns.
    // The object may be destroyed right after.
    void abandon(std::function<void()> cleanup);

private:
    DeadlineWorker();

    struct State;
    static void serve(const std::shared_ptr<State>& state);

    std::shared_ptr<State> mState;
    std::thread mThread;
};
