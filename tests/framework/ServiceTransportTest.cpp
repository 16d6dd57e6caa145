// The HTTP service transport in-process: answers, order of delivery, statistics, shutdown,
// and what no client can do to it (trickle, flood with connections, send huge bodies).
#include "HttpServiceTransport.h"
#include "JsonAnswer.h"
#include "ProbeService.h"
#include "RawClient.h"
#include "TestApplication.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Answer
{
    int status = 0; // 0: no HTTP answer at all
    std::string body;
    std::string contentType;
    std::string ignored;
    bool hasIgnored = false;
    double roundTripMs = 0;
};

class TransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        transport.addServer(QStringLiteral("Probe"), &probe);
        ASSERT_TRUE(transport.start(QStringLiteral("127.0.0.1"), 0, 4096));
        port = transport.port();
    }

    // Any thread.
    Answer post(const std::string& path, const std::string& body = "{}",
                const std::string& type = "application/json") const
    {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60, 0);
        const auto started = std::chrono::steady_clock::now();
        auto result = client.Post(path.c_str(), body, type.c_str());
        Answer answer;
        answer.roundTripMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (!result)
            return answer;
        answer.status = result->status;
        answer.body = result->body;
        answer.contentType = result->get_header_value("Content-Type");
        answer.hasIgnored = result->has_header("X-Ignored-Arguments");
        answer.ignored = result->get_header_value("X-Ignored-Arguments");
        return answer;
    }

    // Posts on a thread of its own while this thread runs the event loop.
    Answer call(const std::string& path, const std::string& body = "{}", const std::string& type = "application/json")
    {
        auto pending = std::async(std::launch::async, [=] { return post(path, body, type); });
        EXPECT_TRUE(spinUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return pending.get();
    }

    // Sends `request` on a connection of its own while this thread runs the event loop;
    // the raw answer.
    std::string exchange(const std::string& request)
    {
        auto pending = std::async(std::launch::async, [=] {
            RawClient client(port);
            client.send(request);
            return client.readAnswer(30000);
        });
        EXPECT_TRUE(spinUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return pending.get();
    }

    ProbeService probe;
    HttpServiceTransport transport;
    int port = 0;
};

TEST_F(TransportTest, AnswersEachOutcomeWithItsStatusAndBody)
{
    struct Case
    {
        std::string path;
        int status;
        int error; // -1: a success body
    };
    const std::vector<Case> cases = {
        {"/Probe/echo", 200, -1},   {"/Probe/deferred", 200, -1},  {"/Probe/silent", 500, 6},
        {"/Probe/notimpl", 501, 5}, {"/Probe/nosuch", 404, 3},     {"/Nobody/echo", 404, 3},
        {"/Probe", 404, 3},         {"/Probe/echo/extra", 404, 3},
    };
    for (const Case& c : cases) {
        const Answer answer = call(c.path);
        EXPECT_EQ(answer.status, c.status) << c.path;
        if (c.error >= 0) {
            EXPECT_EQ(answer.contentType, "application/json") << c.path;
            EXPECT_EQ(jsonOf(answer.body).value(QStringLiteral("error")).toInt(), c.error) << c.path;
            EXPECT_FALSE(jsonOf(answer.body).value(QStringLiteral("message")).toString().isEmpty()) << c.path;
        }
    }
    EXPECT_EQ(call("/Probe/deferred").body, "late");
}

TEST_F(TransportTest, ArgumentsFromJsonFormAndQueryReachTheServiceAndIgnoredNamesComeBack)
{
    Answer answer = call("/Probe/echo?b=query", R"({"a": "x", "n": 3})");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(jsonOf(answer.body), (QJsonObject{{"a", "x"}, {"b", "query"}, {"n", 3}}));
    EXPECT_EQ(answer.ignored, "a, b, n");

    answer = call("/Probe/echo", "a=hello+world&b=%C3%BC", "application/x-www-form-urlencoded");
    EXPECT_EQ(jsonOf(answer.body), (QJsonObject{{"a", "hello world"}, {"b", QStringLiteral("\u00fc")}}));

    answer = call("/Probe/echo", "");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.ignored, "") << "an empty list of ignored names";
}

// Success or error, the answer carries the header fields the service set on the call; one
// that would break out of its line is left out rather than written.
TEST_F(TransportTest, EveryAnswerCarriesTheResultHeadersTheServiceSet)
{
    const std::string echoed = exchange("POST /Probe/echo HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusOf(echoed), 200) << echoed;
    EXPECT_EQ(headerOf(echoed, "X-Probe"), "echoed");
    EXPECT_EQ(echoed.find("Set-Cookie"), std::string::npos) << echoed;
    EXPECT_EQ(echoed.find("X-Forged"), std::string::npos) << echoed;
    const std::string refused = exchange("POST /Probe/notimpl HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusOf(refused), 501) << refused;
    EXPECT_EQ(headerOf(refused, "X-Probe"), "refused");
}

TEST_F(TransportTest, IgnoredNamesAreEncodedAndTheHeaderStaysBounded)
{
    EXPECT_EQ(HttpServiceTransport::ignoredArgumentsHeader({QStringLiteral("a b"), QStringLiteral("x,y\r\nZ: 1")}),
              QByteArray("a%20b, x%2Cy%0D%0AZ%3A%201"));
    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many << QStringLiteral("argument%1").arg(i);
    const QByteArray header = HttpServiceTransport::ignoredArgumentsHeader(many);
    EXPECT_LE(header.size(), 2100);
    EXPECT_TRUE(header.startsWith("argument0, argument1, "));
    EXPECT_TRUE(header.endsWith(" more"));
}

// Clients queue up behind a request that holds the main thread, more of them from one address
// than may be waiting for their requests at once: none is dropped, and they are delivered
// one at a time in the order their requests were complete.
TEST_F(TransportTest, RequestsWaitingBehindALongOneAreAnsweredInArrivalOrder)
{
    const int waitingClients = HttpServiceTransport::kMaxConnectionsPerAddress * 2;
    std::vector<std::future<Answer>> answers;
    std::atomic<bool> queued{false};
    auto orchestrator = std::async(std::launch::async, [&] {
        answers.push_back(std::async(std::launch::async, [&] { return post("/Probe/hold?id=long"); }));
        if (!waitUntil([&] { return probe.holding.load(); }))
            return;
        for (int i = 0; i < waitingClients; ++i) {
            const std::string path = "/Probe/record?id=" + std::to_string(i);
            answers.push_back(std::async(std::launch::async, [this, path] { return post(path); }));
            if (!waitUntil([&] { return transport.queuedCount() == i + 1; }))
                return;
        }
        queued = true;
        probe.release();
    });
    ASSERT_TRUE(spinUntil([&] { return orchestrator.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    orchestrator.get();
    ASSERT_TRUE(queued);
    ASSERT_EQ(answers.size(), static_cast<size_t>(waitingClients + 1));
    for (auto& answer : answers) {
        ASSERT_TRUE(spinUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(answer.get().status, 200);
    }
    QStringList expected{"long"};
    for (int i = 0; i < waitingClients; ++i)
        expected << QString::number(i);
    EXPECT_EQ(probe.handled(), expected);
    EXPECT_EQ(probe.reentered, 0);
}

// A handler that runs a nested event loop does not get the next request meanwhile.
TEST_F(TransportTest, NoRequestIsDeliveredIntoAHandlersNestedEventLoop)
{
    auto first = std::async(std::launch::async, [&] { return post("/Probe/nested?id=outer"); });
    std::future<Answer> second;
    auto orchestrator = std::async(std::launch::async, [&] {
        if (!waitUntil([&] { return probe.holding.load(); }))
            return;
        second = std::async(std::launch::async, [&] { return post("/Probe/record?id=next"); });
        waitUntil([&] { return transport.queuedCount() == 1; });
        // Let the nested loop spin with the request queued, then end it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        probe.release();
    });
    ASSERT_TRUE(spinUntil([&] { return orchestrator.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ASSERT_TRUE(second.valid());
    ASSERT_TRUE(spinUntil([&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(first.get().status, 200);
    EXPECT_EQ(second.get().status, 200);
    EXPECT_EQ(probe.handled(), (QStringList{"outer", "next"}));
    EXPECT_EQ(probe.reentered, 0);
}

TEST_F(TransportTest, StatisticsCountTheAnsweredRequestsAndBoundTheirTimes)
{
    double longestRoundTrip = 0;
    for (const char* path : {"/Probe/record", "/Probe/nosuch", "/Probe/deferred"})
        longestRoundTrip = std::max(longestRoundTrip, call(path).roundTripMs);

    // A request held for a known time sets the maximum.
    double heldMs = 0;
    auto held = std::async(std::launch::async, [&] { return post("/Probe/hold"); });
    auto releaser = std::async(std::launch::async, [&] {
        waitUntil([&] { return probe.holding.load(); });
        const auto since = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        heldMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
        probe.release();
    });
    ASSERT_TRUE(spinUntil([&] { return held.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    releaser.get();
    const Answer heldAnswer = held.get();
    longestRoundTrip = std::max(longestRoundTrip, heldAnswer.roundTripMs);

    const Answer status = call("/Probe/ServiceStatus");
    ASSERT_EQ(status.status, 200);
    const QJsonObject s = jsonOf(status.body);
    EXPECT_EQ(s.value(QStringLiteral("requests")).toInt(), 4) << "the status request itself is not yet counted";
    const int maxtime = s.value(QStringLiteral("maxtime")).toInt();
    EXPECT_GE(maxtime, static_cast<int>(heldMs) - 1);
    EXPECT_LE(maxtime, longestRoundTrip + 1);
    EXPECT_LE(s.value(QStringLiteral("avgtime")).toDouble(), maxtime + 1.0);
    EXPECT_GE(s.value(QStringLiteral("avgtime")).toDouble(), maxtime / 4.0 - 1.0);

    EXPECT_EQ(transport.statistics(QStringLiteral("Probe")).requests, 5);
}

TEST_F(TransportTest, StoppingAnswersWaitingRequestsWith503)
{
    // This thread runs no events, so both requests stay queued.
    auto a = std::async(std::launch::async, [&] { return post("/Probe/record?id=a"); });
    auto b = std::async(std::launch::async, [&] { return post("/Probe/record?id=b"); });
    ASSERT_TRUE(waitUntil([&] { return transport.queuedCount() == 2; }));
    transport.stop();
    EXPECT_EQ(a.get().status, 503);
    EXPECT_EQ(b.get().status, 503);
    EXPECT_TRUE(probe.handled().isEmpty());
    spinUntil([] { return true; });
    EXPECT_TRUE(probe.handled().isEmpty()) << "nothing is delivered after stop()";
    EXPECT_EQ(post("/Probe/record").status, 0) << "no longer listening";
}

TEST_F(TransportTest, BodiesOverTheLimitAndOtherMethodsAreRefusedAndTheNextRequestIsServed)
{
    EXPECT_EQ(call("/Probe/echo", std::string(5000, ' ')).status, 413);
    httplib::Client client("127.0.0.1", port);
    for (const char* method : {"PUT", "DELETE", "PATCH", "OPTIONS"}) {
        httplib::Request request;
        request.method = method;
        request.path = "/Probe/echo";
        auto pending = std::async(std::launch::async, [&] { return client.send(request); });
        ASSERT_TRUE(spinUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        auto result = pending.get();
        ASSERT_TRUE(result) << method;
        EXPECT_EQ(result->status, 405) << method;
        EXPECT_EQ(jsonOf(result->body).value(QStringLiteral("error")).toInt(), 4);
    }
    EXPECT_EQ(call("/Probe/record").status, 200);
}

// What the transport refuses before a request reaches the service: GET for what carries or
// takes arguments (405, "Allow: POST"), and names with control characters (400), which
// would otherwise end up in log lines.
TEST_F(TransportTest, GetWithArgumentsAndControlCharactersInNamesAreRefusedBeforeTheService)
{
    struct Case
    {
        const char* method;
        const char* target;
        const char* body;
        int status;
        const char* allow;
    };
    const std::vector<Case> cases = {
        {"GET", "/Probe/record", "", 200, ""},
        {"GET", "/Probe/ServiceStatus", "", 200, ""},
        {"GET", "/Probe/record?id=x", "", 405, "POST"},
        {"GET", "/Probe/greet", "", 405, "POST"},
        {"GET", "/Probe/record", "id=body", 405, "POST"},
        {"POST", "/Probe/greet?id=post", "", 200, ""},
        {"POST", "/Probe/x%0A2026-01-01T00:00:00.000%20INFO%20forged", "", 400, ""},
        {"POST", "/Probe%1B[31m/record", "", 400, ""},
        {"POST", "/Probe/rec%0Dord", "id=with-body", 400, ""},
        {"POST", "/Probe/rec%7Ford", "", 400, ""},
        {"POST", "/Probe/rec%00ord", "", 400, ""},
        {"POST", "/Probe/rec%C2%85ord", "", 400, ""},
        {"POST", "/Probe/rec%E2%80%A8ord", "", 400, ""},
    };
    for (const Case& c : cases) {
        const std::string body = c.body;
        const std::string length = body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n";
        const std::string reply = exchange(std::string(c.method) + " " + c.target + " HTTP/1.1\r\nHost: t\r\n" + length
                                           + "Connection: close\r\n\r\n" + body);
        EXPECT_EQ(statusOf(reply), c.status) << c.method << " " << c.target << ": " << reply;
        EXPECT_EQ(headerOf(reply, "Allow"), c.allow) << c.method << " " << c.target;
        if (c.status != 200)
            EXPECT_EQ(jsonOf(bodyOf(reply)).value(QStringLiteral("error")).toInt(), 4) << c.method << " " << c.target;
    }
    EXPECT_EQ(probe.handled(), (QStringList{"", "post"}));
}

// Clients that send a byte now and then hold no worker: a good request is answered at once,
// and every trickling connection is cut off by the whole-request deadline (or gives way to
// a newer one of its address).
TEST_F(TransportTest, TricklingClientsAreCutOffAndAGoodRequestIsAnsweredMeanwhile)
{
    constexpr int kTricklers = 200;
    std::vector<std::unique_ptr<RawClient>> tricklers;
    for (int i = 0; i < kTricklers; ++i) {
        tricklers.push_back(std::make_unique<RawClient>(port));
        tricklers.back()->send("POST /Probe/record?id=trickle HTTP/1.1\r\nHost: t\r\nX-Slow: ");
    }
    std::atomic<bool> stop{false};
    auto trickle = std::async(std::launch::async, [&] {
        // Longer than the deadline, bounded in rounds.
        const int rounds = (HttpServiceTransport::kRequestDeadlineMs + 8000) / 200;
        for (int round = 0; round < rounds && !stop; ++round) {
            int open = 0;
            for (auto& client : tricklers) {
                if (!client->closedByServer() && client->send("x"))
                    ++open;
            }
            if (open == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const Answer good = call("/Probe/record?id=good");
    EXPECT_EQ(good.status, 200);
    // Answered within a second; the slack is for a loaded machine.
    EXPECT_LT(good.roundTripMs, 1000 + 2000);
    EXPECT_TRUE(
        waitUntil([&] { return transport.openConnections() <= HttpServiceTransport::kMaxConnectionsPerAddress; },
                  5000));

    ASSERT_TRUE(spinUntil([&] { return trickle.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    stop = true;
    EXPECT_TRUE(trickle.get()) << "a trickling connection outlived the request deadline";
    EXPECT_EQ(probe.handled(), QStringList{"good"});
}

// Connections over the per-address cap close the oldest ones that are still waiting for
// their request, so idle connections cannot lock out a newcomer.
TEST_F(TransportTest, ConnectionsOverTheCapCloseTheOldestWaitingOnes)
{
    constexpr int kOver = 4;
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < HttpServiceTransport::kMaxConnectionsPerAddress + kOver; ++i)
        idle.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(waitUntil([&] {
        int closed = 0;
        for (auto& client : idle)
            closed += client->closedByServer() ? 1 : 0;
        return closed == kOver;
    }));
    for (int i = 0; i < static_cast<int>(idle.size()); ++i) {
        EXPECT_EQ(idle[static_cast<size_t>(i)]->closedByServer(), i < kOver) << i;
        if (i < kOver)
            EXPECT_EQ(statusOf(idle[static_cast<size_t>(i)]->received()), 503) << "told why before the close";
    }
    EXPECT_EQ(transport.openConnections(), HttpServiceTransport::kMaxConnectionsPerAddress);

    EXPECT_EQ(call("/Probe/record?id=newcomer").status, 200);
    EXPECT_TRUE(idle[kOver]->closedByServer()) << "the oldest waiting one made room";
}

// A body declared over the limit is answered 413 at once, while the client is still
// sending it: nothing of it is read into memory or waited for.
TEST_F(TransportTest, ABodyDeclaredOverTheLimitIsRefusedWithoutReadingIt)
{
    RawClient client(port);
    ASSERT_TRUE(client.send("POST /Probe/echo HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
                            "Content-Length: 10485760\r\n\r\n"));
    // Far slower than the 10 MiB could arrive within the test.
    const std::string piece(1024, ' ');
    std::string reply;
    for (int i = 0; i < 100 && statusOf(reply) == 0; ++i) {
        client.send(piece);
        reply = client.readAnswer(100);
    }
    EXPECT_EQ(statusOf(reply), 413) << reply;
    EXPECT_EQ(jsonOf(bodyOf(reply)).value(QStringLiteral("error")).toInt(), 4);
    EXPECT_EQ(call("/Probe/record?id=next").status, 200);
    EXPECT_EQ(probe.handled(), QStringList{"next"});
}

} // namespace
