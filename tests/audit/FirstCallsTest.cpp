// The first audited calls of the process, made from several threads at once: each audited
// function looks Qt's own function up exactly once, and no thread may see a half-done lookup
// (run under ThreadSanitizer). This program makes no audited call before the threads start.

#include "QtAppEnvironment.h"
#include "ReportLog.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

constexpr int kThreads = 6;

// Every audited function, called from the thread that owns the objects. The threads are
// plain std::threads: a stack through QThread's start-up in libQt5Core would fall under the
// Qt suppression and hide a race in the lookup.
bool useEveryAuditedFunction()
{
    QTimer timer;
    QObject sender;
    QObject receiver;
    timer.start(5);
    timer.setInterval(7);
    timer.start();
    timer.stop();
    const bool connected = bool(
        QObject::connect(&sender, SIGNAL(objectNameChanged(QString)), &receiver, SLOT(deleteLater())));
    const bool disconnected = QObject::disconnect(&sender, SIGNAL(objectNameChanged(QString)), &receiver,
                                                  SLOT(deleteLater()));
    const bool invoked = QMetaObject::invokeMethod(&timer, "stop", Qt::DirectConnection);
    return connected && disconnected && invoked;
}

TEST(AuditFirstCalls, ConcurrentFirstCallsAllReachQt)
{
    ReportLog log;
    std::atomic<int> waiting{kThreads};
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            // Released together so that the first calls overlap as closely as possible.
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                QThread::yieldCurrentThread();
            if (useEveryAuditedFunction())
                succeeded.fetch_add(1);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(succeeded.load(), kThreads);
    EXPECT_TRUE(log.asserts().isEmpty()) << qPrintable(log.asserts().join(QLatin1Char('\n')));
}

} // namespace
