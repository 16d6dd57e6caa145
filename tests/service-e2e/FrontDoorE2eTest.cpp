// The front door of the real process under load: many callers from one address, each on a
// connection of its own, and neighbours on other loopback addresses that idle, trickle, churn
// or fill the queue. Every honest caller is answered, in the order its request completed.
#include "RawClient.h"
#include "ServiceProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The texts the engine was given, in order, from the "vocalizing" lines.
QStringList vocalized(const QStringList& log)
{
    const QString prefix = QStringLiteral("INFO VoiceEngine: vocalizing: '");
    QStringList texts;
    for (const QString& line : log) {
        if (line.startsWith(prefix))
            texts << line.mid(prefix.size()).chopped(1);
    }
    return texts;
}

// Sends `request` on a connection of its own and waits for the whole answer.
std::string callOnce(int port, const std::string& request, const std::string& from = std::string())
{
    RawClient client(port, from);
    client.send(request);
    return client.readAnswer(120000);
}

class FrontDoorE2eTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = std::make_unique<ServiceProcess>(QString(), QStringLiteral("GUI_logLocationData=true\n"));
        ASSERT_TRUE(service->start()) << service->log().join('\n').toStdString();
        // The engine's session and the device's worker exist from the first call on.
        const int port = service->port();
        ASSERT_EQ(statusOf(service->whileReadingLog([port] { return callOnce(port, sayTextRequest("warm up")); })),
                  200);
    }

    std::unique_ptr<ServiceProcess> service;
};

TEST_F(FrontDoorE2eTest, TwoHundredCallersFromOneAddressAreAllAnsweredInTheOrderTheirRequestsCompleted)
{
    constexpr int kCallers = 200;
    const int idleThreads = service->threadCount();
    std::vector<std::unique_ptr<RawClient>> callers;
    QStringList expected{QStringLiteral("warm up")};
    // Each request is whole before the next caller connects: the order of completion.
    for (int i = 0; i < kCallers; ++i) {
        callers.push_back(std::make_unique<RawClient>(service->port()));
        ASSERT_TRUE(callers.back()->send(sayTextRequest("caller " + std::to_string(i)))) << i;
        expected << QStringLiteral("caller %1").arg(i);
    }
    const int queuedThreads = service->threadCount();
    const int queuedDescriptors = service->descriptorCount();

    const int answered = service->whileReadingLog([&] {
        int ok = 0;
        for (auto& caller : callers)
            ok += statusOf(caller->readAnswer(120000)) == 200 ? 1 : 0;
        return ok;
    });
    EXPECT_EQ(answered, kCallers);
    EXPECT_EQ(queuedThreads, idleThreads) << "a queued request holds no thread";
    ASSERT_TRUE(service->waitForLog([&](const QStringList& lines) { return vocalized(lines).size() > kCallers; }));
    EXPECT_EQ(vocalized(service->log()), expected);
    RecordProperty("threads_idle", idleThreads);
    RecordProperty("threads_with_callers_queued", queuedThreads);
    RecordProperty("descriptors_with_callers_queued", queuedDescriptors);
}

TEST_F(FrontDoorE2eTest, NeighboursThatIdleTrickleChurnOrFillTheQueueLockNoCallerOut)
{
    const int port = service->port();
    constexpr int kNeighbours = 8;
    auto neighbour = [](int n) { return "127.0.0." + std::to_string(2 + n); };
    // As many connections waiting for their requests as the caps allow: half idle, half
    // trickling their headers.
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int n = 0; n < kNeighbours; ++n) {
        for (int k = 0; k < 16; ++k) {
            waiting.push_back(std::make_unique<RawClient>(port, neighbour(n)));
            if (k % 2)
                waiting.back()->send("POST /VizoroRaroze/sayText HTTP/1.1\r\nX-Slow: ");
        }
    }
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop)
            RawClient churned(port, "127.0.0.99");
    });
    std::thread trickle([&] {
        while (!stop) {
            for (auto& client : waiting) {
                if (!client->closedByServer())
                    client->send("x");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // 128 whole requests from the neighbours fill the queue ahead of the caller.
    std::vector<std::unique_ptr<RawClient>> queued;
    for (int i = 0; i < 128; ++i) {
        queued.push_back(std::make_unique<RawClient>(port, neighbour(i % kNeighbours)));
        queued.back()->send(sayTextRequest("neighbour " + std::to_string(i)));
    }

    EXPECT_EQ(statusOf(service->whileReadingLog([port] { return callOnce(port, kHealthRequest); })), 200);
    EXPECT_EQ(statusOf(service->whileReadingLog([port] { return callOnce(port, sayTextRequest("caller")); })), 200);
    stop = true;
    churn.join();
    trickle.join();
    const int answered = service->whileReadingLog([&] {
        int ok = 0;
        for (auto& client : queued)
            ok += statusOf(client->readAnswer(120000)) == 200 ? 1 : 0;
        return ok;
    });
    EXPECT_EQ(answered, 128) << "whole requests are queued, never given way";
    service->whileReadingLog([&] {
        for (auto& client : waiting)
            client->readAnswer(10000);
    });
    for (auto& client : waiting) {
        const int status = statusOf(client->received());
        EXPECT_TRUE(status == 503 || status == 408) << "a connection cut off is told why: " << client->received();
    }
}

} // namespace
