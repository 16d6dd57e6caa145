#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A fixed set of threads that run queued jobs in order. Unlike httplib::ThreadPool it can be
// refused threads: a process out of tasks gets an error to report, not std::terminate from
// the threads already started.
class WorkerPool
{
public:
    // `count` threads, or null when the system gives fewer; `*reason` then says why.
    static std::unique_ptr<WorkerPool> start(size_t count, std::string* reason);
    // Runs what is queued, then joins the threads.
    ~WorkerPool();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Any thread.
    void enqueue(std::function<void()> job);
    // Any thread but the workers: runs what is queued, then joins them. Idempotent.
    void shutdown();

private:
    WorkerPool() = default;
    void work();

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mJobs;
    bool mStopping = false;
    std::vector<std::thread> mThreads;
};
