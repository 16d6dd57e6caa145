#include "WorkerPool.h"

#include <system_error>

std::unique_ptr<WorkerPool> WorkerPool::start(size_t count, std::string* reason)
{
    std::unique_ptr<WorkerPool> pool(new WorkerPool);
    pool->mThreads.reserve(count);
    try {
        while (pool->mThreads.size() < count)
            pool->mThreads.emplace_back([raw = pool.get()] { raw->work(); });
    } catch (const std::system_error& error) {
        if (reason)
            *reason = error.what();
        pool->shutdown();
        return nullptr;
    }
    return pool;
}

WorkerPool::~WorkerPool()
{
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mJobs.push_back(std::move(job));
    }
    mWake.notify_one();
}

void WorkerPool::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    for (std::thread& thread : mThreads) {
        if (thread.joinable())
            thread.join();
    }
}

void WorkerPool::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait(lock, [this] { return mStopping || !mJobs.empty(); });
            if (mJobs.empty())
                return;
            job = std::move(mJobs.front());
            mJobs.pop_front();
        }
        job();
    }
}
