// The lazily created singleton holder: one object for concurrent first callers, and the two
// misuse reports (recursive creation, creation after shutdown).
#include "Singleton.h"
#include "LogCapture.h"
#include "SingletonCleanup.h"
#include "TestApplication.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> gConstructed{0};

class SlowProbe : public QObject
{
public:
    SlowProbe()
    {
        ++gConstructed;
        // Widens the window in which other first callers arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
};

class PlainProbe : public QObject
{
};

class RecursiveProbe;
Singleton<RecursiveProbe>& recursiveHolder();

class RecursiveProbe : public QObject
{
public:
    RecursiveProbe() { innerResult = recursiveHolder().instance(); }
    RecursiveProbe* innerResult = reinterpret_cast<RecursiveProbe*>(1);
};

Singleton<RecursiveProbe>& recursiveHolder()
{
    static Singleton<RecursiveProbe> holder(Singleton<RecursiveProbe>::CreateOnFirstUse, 1);
    return holder;
}

TEST(SingletonTest, ConcurrentFirstCallersShareOneObject)
{
    static Singleton<SlowProbe> gSlowHolder(Singleton<SlowProbe>::CreateOnFirstUse, 1);
    std::vector<std::thread> threads;
    std::vector<SlowProbe*> seen(8, nullptr);
    std::atomic<bool> go{false};
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            seen[i] = gSlowHolder.instance();
        });
    }
    go = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(gConstructed.load(), 1);
    for (SlowProbe* probe : seen)
        EXPECT_EQ(probe, seen[0]);
    EXPECT_NE(seen[0], nullptr);
}

TEST(SingletonTest, RecursiveCreationIsReportedAndTheInnerCallerGetsNull)
{
    LogCapture log;
    RecursiveProbe* probe = recursiveHolder().instance();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->innerResult, nullptr);
    EXPECT_EQ(recursiveHolder().instance(), probe);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0],
              QStringLiteral("ASSERT utils/Singleton.h:102: (!mCreating) The creation of this singleton "
                             "has recursively requested the singleton"));
}

TEST(SingletonTest, AfterTheCleanupTheObjectIsDeletedAndRequestsAreReported)
{
    testApplication();
    static Singleton<PlainProbe> holder(Singleton<PlainProbe>::CreateOnFirstUse, 1);
    QPointer<PlainProbe> probe(holder.instance());
    ASSERT_TRUE(probe);
    holder.cleanup();
    EXPECT_TRUE(holder.hasShutdown());
    // Deleted by its thread's event loop.
    EXPECT_TRUE(spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return probe.isNull();
    }));

    LogCapture log;
    EXPECT_EQ(holder.instance(), nullptr);
    EXPECT_EQ(holder.instance(), nullptr);
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines()[0],
              QStringLiteral(
                  "ASSERT utils/Singleton.h:108: (!mHasShutdown) Trying to create singleton after shutdown"));
}

TEST(SingletonTest, TheHolderRegistersItsCleanupWithTheFramework)
{
    struct Other : QObject
    {
    };
    static Singleton<Other> holder(Singleton<Other>::CreateOnFirstUse, 1);
    ASSERT_NE(holder.instance(), nullptr);
    SingletonCleanup::runCleanups();
    EXPECT_TRUE(holder.hasShutdown());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
