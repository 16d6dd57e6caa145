#pragma once

// Holder of a lazily created process-wide object:
//
//   static Singleton<Engine> holder(Singleton<Engine>::CreateOnFirstUse, 1);
//   Engine* Engine::instance() { return holder.instance(); }
//
// The object is created by construct() on the first instance() call, under a recursive
// mutex, so that concurrent first callers wait for and share the one object. Once created it
// is returned without locking. At shutdown the framework's finaliser runs cleanup() (it is
// registered with SingletonCleanup at the order given to the constructor): the object is
// deleted by its own thread's event loop and instance() returns null from then on.
//
// Misuse is reported through Logger::logAssert and the call carries on: asking for the
// object from inside its own construction (that caller gets null: constructing again from
// the constructor would never end), and asking for it after shutdown (null).

#include "Logger.h"
#include "SingletonCleanup.h"

#include <QRecursiveMutex>
#include <QtGlobal>

#include <atomic>
#include <mutex>

template <typename T>
class Singleton
{
public:
    // How the held object comes to exist; only creation on first use is offered.
    enum CreationFlags {
        CreateOnFirstUse = 0,
    };

    Singleton(CreationFlags flags, int cleanupOrder)
        : mInstance(nullptr)
        , mCreating(false)
        , mHasShutdown(false)
    {
        Q_UNUSED(flags);
        SingletonCleanup::registerForCleanup(cleanupOrder, [this] { cleanup(); });
    }

    virtual ~Singleton() = default;

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    // The object, created on first call. Any thread; null after shutdown.
    T* instance();

    // Run by the finaliser once the event loop has ended.
    void cleanup()
    {
        std::lock_guard<QRecursiveMutex> lock(mMutex);
        if (T* existing = mInstance.load(std::memory_order_acquire)) {
            existing->deleteLater();
            mInstance.store(nullptr, std::memory_order_release);
        }
        mHasShutdown = true;
    }

    bool hasShutdown() const { return mHasShutdown; }

protected:
    virtual T* construct() { return new T; }

private:
    // The misuse reports name this header at fixed lines, the same in every build, so that
    // logs stay comparable however this file is laid out.
    static constexpr const char* kReportFile = "utils/Singleton.h";
    static constexpr int kRecursiveCreationLine = 102;
    static constexpr int kCreatedAfterShutdownLine = 108;

    T* constructFlagged()
    {
        mCreating = true;
        T* created = construct();
        mCreating = false;
        return created;
    }

    std::atomic<T*> mInstance;
    bool mCreating;
    bool mHasShutdown;
    QRecursiveMutex mMutex;
};

template <typename T>
T* Singleton<T>::instance()
{
    if (T* existing = mInstance.load(std::memory_order_acquire))
        return existing;
    std::lock_guard<QRecursiveMutex> lock(mMutex);
    if (!mInstance.load(std::memory_order_acquire) && !mHasShutdown) {
        if (mCreating) {
            Logger::logAssert("!mCreating",
                              QStringLiteral("The creation of this singleton has recursively requested the singleton"),
                              kReportFile, kRecursiveCreationLine);
            return nullptr;
        }
        mInstance.store(constructFlagged(), std::memory_order_release);
    }
    if (mHasShutdown) {
        Logger::logAssert("!mHasShutdown", QStringLiteral("Trying to create singleton after shutdown"), kReportFile,
                          kCreatedAfterShutdownLine);
    }
    return mInstance.load(std::memory_order_acquire);
}
