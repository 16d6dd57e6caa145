// The "VizoroRaroze" endpoint: dispatch, arguments, errors and their reports, the status
// text, the client side, and a request's road from HTTP to VoiceEngine::sayText.
#include "CompletionReceiver.h"
#include "Configuration.h"
#include "Finalizer.h"
#include "JsonAnswer.h"
#include "LogCapture.h"
#include "RefusingPort.h"
#include "RuntimeEnv.h"
#include "ServiceManager.h"
#include "ServiceStatusText.h"
#include "SpeechOutcome.h"
#include "TestApplication.h"
#include "Vehicle.h"
#include "VizoroRaroze.h"
#include "VizoroRarozeImpl.h"
#include "VoiceEngine.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <future>
#include <mutex>
#include <vector>

namespace {

// Texts as VoiceEngine::sayText received them.
class EngineTexts
{
public:
    EngineTexts()
    {
        VoiceEngine::setTextObserver([this](const QString& text) {
            std::lock_guard<std::mutex> lock(mutex);
            texts << text;
        });
    }
    ~EngineTexts() { VoiceEngine::setTextObserver({}); }
    QStringList get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return texts;
    }
    std::mutex mutex;
    QStringList texts;
};

// Ends the tests as the process ends: the finaliser deletes the voice engine and joins its
// worker thread, which would otherwise still be running while the process unloads.
class ShutdownEnvironment : public testing::Environment
{
public:
    void TearDown() override { Finalizer::instance()->finalize(); }
};

const auto* const gShutdown = testing::AddGlobalTestEnvironment(new ShutdownEnvironment);

TEST(ConfigurationTest, WithAnEmptyStoreEveryValueReadsAsItsDefault)
{
    RuntimeEnv::instance()->clear();
    const std::vector<std::tuple<const ConfigIntValue*, const char*, int>> integers = {
        {&DataPubVizoroRarozeLowFrequency, "data_pub/VizoroRaroze_low_frequency", 10000},
        {&DataPubVizoroRarozeRateLimitTime, "data_pub/VizoroRaroze_rate_limit_time", 10},
        {&DataPubNuanceSayTextUpdateFrequency, "data_pub/NuanceSayTextUpdate_frequency", 1000},
        {&DataPubNuanceSettingsFrequency, "data_pub/NuanceSettings_frequency", 10000},
        {&VEVolume, "nuance/volume", 80},
    };
    for (const auto& [value, key, expected] : integers) {
        EXPECT_EQ(value->key(), QLatin1String(key));
        EXPECT_EQ(value->value(), expected) << key;
    }
    const std::vector<std::tuple<const ConfigStringValue*, const char*, QString>> texts = {
        {&VEInstallPath, "nuance/voice_engine_install_path", QStringLiteral("/opt/zezorar/tm/nuance")},
        {&VENavChannel, "nuance/voice_engine_channel", QStringLiteral("app_out_announcement")},
        {&VEOverrideVoice, "nuance/override_voice", QString()},
        {&navForceMapRegion(), "nav/forceMapRegion", QString()},
        {&navForceCountryCode(), "nav/forceCountryCode", QString()},
    };
    for (const auto& [value, key, expected] : texts) {
        EXPECT_EQ(value->key(), QLatin1String(key));
        EXPECT_EQ(value->value(), expected) << key;
    }
}

TEST(ServiceStatusTextTest, FormatsTheStatistics)
{
    RequestStatisticsSnapshot s;
    s.uptime = 3600;
    s.requests = 5;
    s.avgtime = 12.34f;
    s.maxtime = 900;
    EXPECT_EQ(ServiceStatusText::format(s, QStringLiteral("ok")),
              QStringLiteral("{\"uptime\":3600, \"requests\":5, \"avgtime\":12.3, \"maxtime\":900, \"info\":\"ok\"}"));
    EXPECT_EQ(ServiceStatusText::format(RequestStatisticsSnapshot(), QString()),
              QStringLiteral("{\"uptime\":0, \"requests\":0, \"avgtime\":0.0, \"maxtime\":0, \"info\":\"\"}"));
}

TEST(ServiceStatusTextTest, AnyInformationTextYieldsValidJsonThatKeepsTheText)
{
    const QStringList infos = {QStringLiteral("say \"hi\""), QStringLiteral("C:\\path\\"),
                               QStringLiteral("two\nlines\tand\r\b\f"), QString(QChar(1)) + QChar(0x1f),
                               QStringLiteral("\u00fcber \u6771\u4eac </script>")};
    for (const QString& info : infos) {
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(ServiceStatusText::format(RequestStatisticsSnapshot(), info).toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << info.toStdString();
        EXPECT_EQ(document.object().value(QStringLiteral("info")).toString(), info);
    }
}

TEST(VizoroRarozeTest, MethodNamesMatchExactlyAndCarryTheirTimeouts)
{
    VizoroRaroze skeleton(ServiceTypeProxy);
    Vehicle vehicle(ServiceTypeProxy);
    const std::vector<std::tuple<QString, bool, bool>> cases = {
        {QStringLiteral("sayText"), true, false},
        {QStringLiteral("ServiceStatus"), true, true},
        {QString(), false, false},
        {QStringLiteral("ServiceStatus "), false, false},
        {QStringLiteral("SayText"), false, false},
        {QStringLiteral("servicestatus"), false, false},
        {QStringLiteral("sayText\n"), false, false},
    };
    for (const auto& [method, inService, inVehicle] : cases) {
        EXPECT_EQ(skeleton.methodExists(method), inService) << method.toStdString();
        EXPECT_EQ(vehicle.methodExists(method), inVehicle) << method.toStdString();
    }
    EXPECT_EQ(skeleton.timeout(QStringLiteral("sayText")), 10000);
    EXPECT_EQ(vehicle.timeout(QStringLiteral("ServiceStatus")), 1000);
    EXPECT_EQ(skeleton.netStatsCategory(QStringLiteral("sayText")), 0);
}

TEST(VizoroRarozeTest, SayTextRequestsHandTheTextToTheEngineAndNameTheIgnoredArguments)
{
    struct Case
    {
        QVariantMap arguments;
        QString text;
        QStringList ignored;
    };
    const std::vector<Case> cases = {
        {{{"text", "Turn left"}, {"volume", 3}}, QStringLiteral("Turn left"), {QStringLiteral("volume")}},
        {{}, QString(), {}},
        {{{"text", 5.0}}, QStringLiteral("5"), {}},
        {{{"b", 1}, {"text", "x"}, {"a", 2}}, QStringLiteral("x"), {QStringLiteral("a"), QStringLiteral("b")}},
        {{{"text", QVariantList{1, 2}}}, QString(), {}},
    };
    VizoroRarozeImpl service;
    for (const Case& c : cases) {
        EngineTexts engine;
        ServiceCallContext ctx(ServiceContextServer);
        ctx.initCall(QStringLiteral("VizoroRaroze"), QStringLiteral("sayText"), false, false, nullptr);
        ctx.arguments() = c.arguments;
        service.processRequest(&ctx);
        EXPECT_TRUE(ctx.isComplete());
        EXPECT_FALSE(ctx.hasError());
        EXPECT_EQ(engine.get(), QStringList{c.text});
        EXPECT_EQ(ctx.ignoredArgs(), c.ignored);
        EXPECT_TRUE(ctx.resultData().isEmpty());
    }
}

// The X-Speech value is one header line whatever ALSA or the engine said: the reason as a
// quoted string, quotes and backslashes escaped, anything but printable ASCII as '?'.
TEST(VizoroRarozeTest, TheSpeechHeaderIsOneQuotedLine)
{
    using Reason = SpeechOutcome::Reason;
    const struct
    {
        SpeechOutcome outcome;
        QByteArray value;
    } cases[] = {
        {SpeechOutcome(Reason::Played), "played"},
        {SpeechOutcome(Reason::AudioNotReady), R"(not-played; reason="audio not ready")"},
        {SpeechOutcome(Reason::DeviceFailed, QStringLiteral("write: a \"b\" \\ c")),
         R"x(not-played; reason="device failed while playing (write: a \"b\" \\ c)")x"},
        {SpeechOutcome(Reason::DeviceOpenFailed, QStringLiteral("open: Ger\u00e4t\r\nX-Evil: 1")),
         R"x(not-played; reason="device could not be opened (open: Ger?t??X-Evil: 1)")x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.outcome.headerValue(), c.value) << c.outcome.text().toStdString();
}

// The first call of each unknown name logs the line in full; a client repeating it in a loop
// adds no line (its repeats are counted into a summary later), and every call fails.
TEST(VizoroRarozeTest, AnUnknownMethodFailsWithError3AndOneErrorLine)
{
    VizoroRarozeImpl service;
    LogCapture log;
    for (const char* method : {"SayText", "SayText", "sayText ", "SayText"}) {
        for (int i = 0; i < 500; ++i) {
            ServiceCallContext ctx(ServiceContextServer);
            ctx.initCall(QStringLiteral("VizoroRaroze"), QLatin1String(method), false, false, nullptr);
            service.processRequest(&ctx);
            EXPECT_EQ(ctx.error(), SvcInvalidMethod);
        }
    }
    EXPECT_EQ(log.lines(),
              (QStringList{QStringLiteral("ERROR VizoroRarozeImpl: Invalid method name SayText "),
                           QStringLiteral("ERROR VizoroRarozeImpl: Invalid method name sayText  ")}));
}

TEST(VizoroRarozeTest, ServerCallsReachingTheSkeletonFailWithError5)
{
    VizoroRaroze skeleton(ServiceTypeImplementation); // no implementation of sayText
    LogCapture log;
    ServiceCallContext ctx(ServiceContextServer);
    ctx.initCall(QStringLiteral("VizoroRaroze"), QStringLiteral("sayText"), false, false, nullptr);
    skeleton.processRequest(&ctx);
    EXPECT_EQ(ctx.error(), SvcNotImplemented);
    const auto reports = log.startingWith(QStringLiteral("ASSERT"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("VizoroRaroze.cpp:")));
    EXPECT_TRUE(reports[0].endsWith(
        QStringLiteral("(false) You probably didn't implement this method with identical signature")));
}

TEST(VizoroRarozeTest, ClientSideAssertionReports)
{
    testApplication();
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    RuntimeEnv::instance()->setOverride(QStringLiteral("framework/service_port"), QString::number(refusing.port()));
    VizoroRaroze proxy(ServiceTypeProxy);
    {
        LogCapture log;
        proxy.sayText(QStringLiteral("x"), nullptr);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("ASSERT ")));
        EXPECT_TRUE(log.lines()[0].contains(QStringLiteral("VizoroRaroze.cpp:")));
        EXPECT_TRUE(log.lines()[0].endsWith(QStringLiteral("(ctx != NULL) You must provide a context")));
    }
    {
        LogCapture log;
        ServiceCallContext ctx(ServiceContextLocal);
        ctx.initCall(QStringLiteral("VizoroRaroze"), QStringLiteral("sayText"), true, false, nullptr);
        ASSERT_TRUE(ctx.isInUse());
        proxy.sayText(QStringLiteral("x"), &ctx);
        const auto reports = log.startingWith(QStringLiteral("ASSERT"));
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports[0].endsWith(
            QStringLiteral("(!ctx->isAsyncRequest() || !ctx->isInUse()) Do not reuse a context within a request")));
        EXPECT_EQ(ctx.error(), SvcTransportError) << "the call went ahead (to a port nobody listens on)";
    }
    RuntimeEnv::instance()->clear();
}

// The process's service manager, created once for the tests below as main() creates it.
class ServedEndpointTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        testApplication();
        RuntimeEnv::instance()->setOverride(QStringLiteral("framework/service_port"), QStringLiteral("0"));
        ServiceManager::instance();
    }

    int port() const { return ServiceManager::instance()->servicePort(); }

    // Posts from a thread of its own while this thread runs the event loop.
    httplib::Result post(const std::string& path, const std::string& body, const std::string& type)
    {
        auto pending = std::async(std::launch::async, [=] {
            httplib::Client client("127.0.0.1", port());
            return client.Post(path.c_str(), body, type.c_str());
        });
        EXPECT_TRUE(spinUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return pending.get();
    }
};

TEST_F(ServedEndpointTest, TheManagerCreatedExactlyOneServiceAndServesIt)
{
    const QList<QObject*> servers = ServiceManager::instance()->instances(ServiceTypeImplementation);
    ASSERT_EQ(servers.size(), 1);
    EXPECT_STREQ(servers[0]->metaObject()->className(), "VizoroRarozeImpl");
    EXPECT_EQ(VizoroRaroze::server(), servers[0]);
    EXPECT_EQ(VizoroRaroze::proxy(), servers[0]) << "in the service's own process the proxy is the service";
    EXPECT_EQ(Vehicle::server(), nullptr) << "the vehicle stub is not registered";
    ASSERT_NE(ServiceManager::instance()->servicePort(), 0);
    EXPECT_GT(port(), 0);
}

TEST_F(ServedEndpointTest, AnHttpRequestReachesTheEngineWithTheCallersExactText)
{
    const QStringList texts = {QStringLiteral("Turn left"), QString(),
                               QStringLiteral("\u00c4rger \u00fcber \u6771\u4eac \"quoted\" back\\slash\nline"),
                               QString(10000, QLatin1Char('x')), QStringLiteral("emoji \U0001F697 & = + %20")};
    for (const QString& text : texts) {
        EngineTexts engine;
        QJsonObject body{{QStringLiteral("text"), text}};
        auto result = post("/VizoroRaroze/sayText", QJsonDocument(body).toJson().toStdString(), "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(engine.get(), QStringList{text});

        EngineTexts formEngine;
        const std::string form = "text=" + QUrl::toPercentEncoding(text).toStdString();
        result = post("/VizoroRaroze/sayText", form, "application/x-www-form-urlencoded");
        ASSERT_TRUE(result);
        EXPECT_EQ(formEngine.get(), QStringList{text});
    }
}

TEST_F(ServedEndpointTest, ProxyCallsOverHttpSynchronousAndAsynchronous)
{
    RuntimeEnv::instance()->setOverride(QStringLiteral("framework/service_port"), QString::number(port()));
    VizoroRaroze proxy(ServiceTypeProxy);

    EngineTexts engine;
    ServiceCallContext ctx(ServiceContextLocal);
    proxy.sayText(QStringLiteral("synchronous"), &ctx);
    EXPECT_FALSE(ctx.hasError()) << ctx.errorMessage().toStdString();
    EXPECT_FALSE(ctx.isInUse());
    EXPECT_TRUE(ctx.resultHeaders().contains(qMakePair(QByteArray("X-Ignored-Arguments"), QByteArray())))
        << "the service's own header fields reach the caller";

    CompletionReceiver receiver;
    ASSERT_TRUE(proxy.connectCompletedSignals(&receiver));
    int marker = 0;
    ServiceCallContext* asyncCtx = proxy.asyncSayText(QStringLiteral("asynchronous"), &marker, true);
    ASSERT_NE(asyncCtx, nullptr);
    EXPECT_EQ(asyncCtx->userData(), &marker);
    EXPECT_TRUE(asyncCtx->reservedFlag());
    QPointer<ServiceCallContext> guard(asyncCtx);
    ASSERT_TRUE(spinUntil([&] { return receiver.completions == 1; }));
    EXPECT_EQ(receiver.error, SvcNoError);
    EXPECT_TRUE(spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    })) << "the asynchronous context is deleted after its completion signal";
    EXPECT_EQ(engine.get(), (QStringList{QStringLiteral("synchronous"), QStringLiteral("asynchronous")}));
    RuntimeEnv::instance()->setOverride(QStringLiteral("framework/service_port"), QStringLiteral("0"));
}

TEST_F(ServedEndpointTest, ServiceStatusOverHttpIsJsonWithTheStatistics)
{
    auto result = post("/VizoroRaroze/ServiceStatus", "", "application/json");
    ASSERT_TRUE(result);
    QJsonObject status;
    ASSERT_TRUE(isJsonObjectAnswer(*result, &status));
    EXPECT_EQ(status.value(QStringLiteral("info")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(status.value(QStringLiteral("requests")).toInt(),
              ServiceManager::instance()->statistics(QStringLiteral("VizoroRaroze")).requests - 1);
}

} // namespace
