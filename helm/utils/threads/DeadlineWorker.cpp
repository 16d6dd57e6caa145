#include "DeadlineWorker.h"

#include "SignalHandlers.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// A wait that was not woken by the notifier (another thread may have consumed its byte)
// still sees the termination flag this often.
constexpr int kTerminationCheckMs = 200;

} // namespace

struct DeadlineWorker::State
{
    State()
        : doneFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    ~State()
    {
        if (doneFd >= 0)
            ::close(doneFd);
    }

    std::mutex mutex;
    std::condition_variable wake;
    Call call;             // the call to run next, if any
    bool running = false;  // a call is on the worker thread
    bool finished = false; // the last call returned; `result` holds its value
    int result = 0;
    bool stop = false;      // the owner ends an idle worker
    bool abandoned = false; // nobody waits any more: clean up and end
    std::function<void()> cleanup;
    const int doneFd; // readable when a call has returned
};

DeadlineWorker::DeadlineWorker()
    : mState(std::make_shared<State>())
{
}

std::unique_ptr<DeadlineWorker> DeadlineWorker::create(std::string* reason)
{
    std::unique_ptr<DeadlineWorker> worker(new DeadlineWorker);
    try {
        worker->mThread = std::thread(&DeadlineWorker::serve, worker->mState);
    } catch (const std::system_error& error) {
        if (reason)
            *reason = error.what();
        return nullptr;
    }
    return worker;
}

DeadlineWorker::~DeadlineWorker()
{
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        mState->stop = true;
    }
    mState->wake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void DeadlineWorker::serve(const std::shared_ptr<State>& state)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->call || state->stop || state->abandoned; });
        if (state->call) {
            Call call = std::move(state->call);
            state->call = nullptr;
            lock.unlock();
            const int result = call();
            lock.lock();
            state->running = false;
            state->finished = true;
            state->result = result;
            const uint64_t one = 1;
            ssize_t ignored = ::write(state->doneFd, &one, sizeof one);
            (void)ignored;
            continue;
        }
        if (state->abandoned)
            break;
        return; // stopped while idle
    }
    std::function<void()> cleanup = std::move(state->cleanup);
    lock.unlock();
    // During termination the process is about to end: nothing to give back, and nothing
    // of it may be touched while it unwinds.
    if (cleanup && !terminationRequested())
        cleanup();
}

DeadlineWorker::Outcome DeadlineWorker::run(Call call, Clock::time_point deadline, bool interruptible, int* result)
{
    if (interruptible && terminationRequested())
        return Outcome::Terminating;
    uint64_t stale = 0;
    while (::read(mState->doneFd, &stale, sizeof stale) > 0) {
    }
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        mState->call = std::move(call);
        mState->running = true;
        mState->finished = false;
    }
    mState->wake.notify_all();

    const auto finished = [&] {
        std::lock_guard<std::mutex> lock(mState->mutex);
        if (mState->finished && result)
            *result = mState->result;
        return mState->finished;
    };
    for (;;) {
        if (finished())
            return Outcome::Finished;
        if (interruptible && terminationRequested())
            return Outcome::Terminating;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Outcome::TimedOut;
        pollfd fds[2] = {{mState->doneFd, POLLIN, 0}, {interruptible ? terminationNotifier() : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, kTerminationCheckMs)));
        if (ready < 0 && errno != EINTR)
            return finished() ? Outcome::Finished : Outcome::TimedOut;
        if (fds[0].revents & POLLIN) {
            const ssize_t drained = ::read(mState->doneFd, &stale, sizeof stale);
            (void)drained;
        }
    }
}

bool DeadlineWorker::isBusy() const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->running;
}

void DeadlineWorker::abandon(std::function<void()> cleanup)
{
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        mState->abandoned = true;
        mState->cleanup = std::move(cleanup);
    }
    mState->wake.notify_all();
    if (mThread.joinable())
        mThread.detach();
}
