// The service process end to end: requests over HTTP as another process sends them, bad
// input, concurrent clients, shutdown on SIGTERM, the command line, and vizoro-say.
#include "JsonAnswer.h"
#include "RawHttp.h"
#include "RefusingPort.h"
#include "ServiceProcess.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Runs a program to its end with `input` as its standard input; gives its exit status (-1
// when it crashed or hung) and output.
int runProgram(const QString& program, const QStringList& args, QString* stdErr, int timeoutMs = 60000,
               const QByteArray& input = QByteArray())
{
    QProcess process;
    process.start(program, args);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (stdErr)
        *stdErr = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int countLines(const QStringList& lines, const QString& start, const QString& contains = QString())
{
    int n = 0;
    for (const QString& line : lines)
        if (line.startsWith(start) && line.contains(contains))
            ++n;
    return n;
}

class ServiceE2eTest : public ::testing::Test
{
protected:
    void startService(const QString& extraIni = QString(), const QString& initialValues = QString())
    {
        service = std::make_unique<ServiceProcess>(extraIni, initialValues);
        ASSERT_TRUE(service->start()) << service->log().join('\n').toStdString();
    }

    httplib::Result post(const std::string& path, const std::string& body, const std::string& type)
    {
        httplib::Client client("127.0.0.1", service->port());
        client.set_read_timeout(60, 0);
        return client.Post(path.c_str(), body, type.c_str());
    }

    // The service still answers a good request.
    void expectAlive(const std::string& after)
    {
        auto result = post("/VizoroRaroze/sayText", R"({"text":"still here"})", "application/json");
        ASSERT_TRUE(result) << "no answer after " << after;
        EXPECT_EQ(result->status, 200) << "after " << after;
        EXPECT_TRUE(service->isRunning()) << after;
    }

    std::unique_ptr<ServiceProcess> service;
};

TEST_F(ServiceE2eTest, SayTextWithJsonFormQueryAndNoArguments)
{
    // With location data allowed in the log, the log shows the text the engine received.
    startService(QString(), QStringLiteral("GUI_logLocationData=true\n"));

    auto result = post("/VizoroRaroze/sayText", R"({"text": "Turn left", "volume": 3})", "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("X-Ignored-Arguments"), "volume");
    EXPECT_TRUE(result->body.empty());

    result = post("/VizoroRaroze/sayText", "text=Turn+right&x=%C3%BC", "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("X-Ignored-Arguments"), "x");

    result = post("/VizoroRaroze/sayText?text=%C3%9Cber%20die%20Br%C3%BCcke", "", "");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);

    const QByteArray reply = rawExchange(service->port(),
                                         "POST /VizoroRaroze/sayText HTTP/1.1\r\nHost: t\r\n"
                                         "Content-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusOf(reply), 200);
    EXPECT_TRUE(reply.contains("\r\nX-Ignored-Arguments: \r\n")) << "an empty list: " << reply.toStdString();

    ASSERT_TRUE(service->waitForLog(
        [](const QStringList& lines) { return countLines(lines, "INFO VoiceEngine: vocalizing") >= 4; }));
    const QStringList lines = service->log();
    EXPECT_EQ(countLines(lines, QStringLiteral("INFO VoiceEngine: vocalizing: 'Turn left'")), 1);
    EXPECT_EQ(countLines(lines, QStringLiteral("INFO VoiceEngine: vocalizing: 'Turn right'")), 1);
    EXPECT_EQ(countLines(lines, QStringLiteral("INFO VoiceEngine: vocalizing: '\u00dcber die Br\u00fccke'")), 1);
    EXPECT_EQ(countLines(lines, QStringLiteral("INFO VoiceEngine: vocalizing: ''")), 1);
}

TEST_F(ServiceE2eTest, WithoutLocationLoggingTheTextIsHidden)
{
    startService();
    auto result = post("/VizoroRaroze/sayText", R"({"text": "Turn left"})", "application/json");
    ASSERT_TRUE(result);
    ASSERT_TRUE(service->waitForLog(
        [](const QStringList& lines) { return countLines(lines, "INFO VoiceEngine: vocalizing") >= 1; }));
    EXPECT_EQ(countLines(service->log(),
                         QStringLiteral("INFO VoiceEngine: vocalizing: '?"
                                        "?"
                                        "?'")),
              1);
    EXPECT_EQ(countLines(service->log(), QString(), QStringLiteral("Turn left")), 0);
}

TEST_F(ServiceE2eTest, AMethodNameInTheWrongCaseIsUnknown)
{
    startService();
    auto result = post("/VizoroRaroze/SayText", R"({"text": "x"})", "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(jsonOf(result->body).value(QStringLiteral("error")).toInt(), 3);
    expectAlive("SayText");
    ASSERT_TRUE(service->waitForLog(
        [](const QStringList& lines) { return countLines(lines, "INFO VoiceEngine: vocalizing") >= 1; }));
    const QStringList lines = service->log();
    EXPECT_EQ(countLines(lines, QStringLiteral("ERROR")), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(countLines(lines, QStringLiteral("ERROR"), QStringLiteral("Invalid method name SayText")), 1);
}

TEST_F(ServiceE2eTest, ServiceStatusReportsTheRequestsJustMade)
{
    startService();
    double longestMs = 0;
    for (int i = 0; i < 5; ++i) {
        const auto started = std::chrono::steady_clock::now();
        auto result = post("/VizoroRaroze/sayText", R"({"text": "x"})", "application/json");
        longestMs =
            std::max(longestMs,
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        ASSERT_TRUE(result);
    }
    ASSERT_TRUE(post("/VizoroRaroze/nosuch", "", ""));

    for (const std::string method : {"POST", "GET"}) {
        httplib::Client client("127.0.0.1", service->port());
        auto result = method == "GET" ? client.Get("/VizoroRaroze/ServiceStatus")
                                      : client.Post("/VizoroRaroze/ServiceStatus", "", "application/json");
        ASSERT_TRUE(result);
        QJsonObject status;
        ASSERT_TRUE(isJsonObjectAnswer(*result, &status));
        // Five sayText, the unknown method, and the first status request for the second one.
        EXPECT_EQ(status.value(QStringLiteral("requests")).toInt(), method == "POST" ? 6 : 7) << result->body;
        EXPECT_LE(status.value(QStringLiteral("maxtime")).toInt(), longestMs + 1) << result->body;
        EXPECT_LE(status.value(QStringLiteral("avgtime")).toDouble(),
                  status.value(QStringLiteral("maxtime")).toInt() + 1.0);
        EXPECT_GE(status.value(QStringLiteral("uptime")).toInt(), 0);
        EXPECT_EQ(status.value(QStringLiteral("info")).toString(), QStringLiteral("ok"));
    }
}

// Each line is sent on its own connection; after each the service still answers.
TEST_F(ServiceE2eTest, BadInputGetsAClearErrorAndTheServiceKeepsAnswering)
{
    startService(QStringLiteral("max_request_bytes=4096\n"));
    const QByteArray post = "POST /VizoroRaroze/sayText HTTP/1.1\r\nHost: t\r\nConnection: close\r\n";
    auto withBody = [&](const QByteArray& type, const QByteArray& body) {
        return post + "Content-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
            + body;
    };
    QByteArray manyArguments;
    for (int i = 0; i < 400; ++i)
        manyArguments += "a" + QByteArray::number(i) + "=" + QByteArray::number(i) + "&";

    struct Case
    {
        const char* name;
        QByteArray request;
        int status; // 0: any 4xx
    };
    const std::vector<Case> cases = {
        {"malformed JSON", withBody("application/json", R"({"text": "x")"), 400},
        {"JSON array", withBody("application/json", "[\"x\"]"), 400},
        {"JSON number", withBody("application/json", "42"), 400},
        {"text of another type", withBody("application/json", R"({"text": {"a": [1, null]}})"), 200},
        {"body over the limit", withBody("application/json", QByteArray(5000, 'a')), 413},
        {"chunked body over the limit",
         post + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n1388\r\n" + QByteArray(5000, ' ')
             + "\r\n0\r\n\r\n",
         413},
        {"declared length over the limit", post + "Content-Length: 999999999\r\n\r\n", 413},
        {"JSON not UTF-8", withBody("application/json", "{\"text\": \"\xc3\x28\"}"), 400},
        {"form not UTF-8", withBody("application/x-www-form-urlencoded", "text=%ff%fe"), 400},
        {"binary body", withBody("application/octet-stream", QByteArray("\x00\xff\x01\x80", 4)), 400},
        {"NUL in the text", withBody("application/json", R"({"text": "a\u0000b"})"), 200},
        {"thousands of arguments", withBody("application/x-www-form-urlencoded", manyArguments.left(4000)), 200},
        {"deeply nested JSON",
         withBody("application/json", "{\"t\":" + QByteArray(2000, '[') + QByteArray(2000, ']') + "}"), 400},
        {"unknown path", "GET /nothing/here/at/all HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", 404},
        {"unknown interface", "GET /Other/sayText HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", 404},
        {"path not UTF-8", "GET /VizoroRaroze/%ff HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", 400},
        {"very long path", "GET /" + QByteArray(20000, 'p') + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", 0},
        {"PUT", "PUT /VizoroRaroze/sayText HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}",
         405},
        {"DELETE", "DELETE /VizoroRaroze/sayText HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", 405},
        {"HEAD", "HEAD /VizoroRaroze/sayText HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", 405},
        {"unknown HTTP method", "BREW /VizoroRaroze/sayText HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", 0},
        {"garbage request line", "\x01\x02\x03 nonsense\r\n\r\n", 0},
        {"huge header", "GET /VizoroRaroze/ServiceStatus HTTP/1.1\r\nX-Big: " + QByteArray(20000, 'h') + "\r\n\r\n", 0},
        {"line break in the method name",
         "POST /VizoroRaroze/x%0A2026-01-01T00:00:00.000%20INFO%20VoiceEngine:%20forged HTTP/1.1\r\nHost: t\r\n"
         "Connection: close\r\n\r\n",
         400},
        {"escape sequence in the interface name",
         "POST /Vizoro%1B[2JRaroze/sayText HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        const QByteArray reply = rawExchange(service->port(), c.request);
        const int status = statusOf(reply);
        if (c.status == 0)
            EXPECT_TRUE(status >= 400 && status < 500) << c.name << ": " << reply.left(200).toStdString();
        else
            EXPECT_EQ(status, c.status) << c.name << ": " << reply.left(300).toStdString();
        if (status >= 400 && !c.request.startsWith("HEAD")) {
            const QByteArray body = reply.mid(reply.indexOf("\r\n\r\n") + 4);
            EXPECT_TRUE(jsonOf(body.toStdString()).contains(QStringLiteral("error"))) << c.name;
        }
        expectAlive(c.name);
    }
    EXPECT_EQ(countLines(service->log(), QString(), QStringLiteral("forged")), 0);
}

TEST_F(ServiceE2eTest, TruncatedAndSlowRequestsDoNotStopTheService)
{
    startService();
    // A body shorter than announced, the client then gives up.
    QByteArray reply = rawExchange(
        service->port(),
        [](const auto& write) {
            write("POST /VizoroRaroze/sayText HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\ntext=ab");
        },
        500, true);
    EXPECT_TRUE(reply.isEmpty() || statusOf(reply) == 400) << reply.toStdString();
    expectAlive("a truncated body");

    // A slow client that still completes its request is served; others are served meanwhile.
    auto slow = std::async(std::launch::async, [&] {
        return rawExchange(service->port(), [](const auto& write) {
            const QByteArray request =
                "POST /VizoroRaroze/sayText HTTP/1.1\r\nHost: t\r\nContent-Type: "
                "application/json\r\nContent-Length: 15\r\nConnection: close\r\n\r\n{\"text\":\"slow\"}";
            for (int i = 0; i < request.size(); i += 16) {
                write(request.mid(i, 16));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    });
    expectAlive("while a slow client sends");
    EXPECT_EQ(statusOf(slow.get()), 200);

    // Clients that open connections and send nothing hold no one up.
    std::vector<std::future<QByteArray>> idle;
    for (int i = 0; i < 20; ++i)
        idle.push_back(std::async(std::launch::async, [&] {
            return rawExchange(
                service->port(), [](const auto&) {}, 8000);
        }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    expectAlive("with idle connections open");
    for (auto& connection : idle)
        connection.get();
    expectAlive("after idle connections timed out");
}

TEST_F(ServiceE2eTest, TenClientsAtOnceAreAllAnswered)
{
    startService(QString(), QStringLiteral("GUI_logLocationData=true\n"));
    std::vector<std::future<int>> clients;
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    for (int i = 0; i < 10; ++i) {
        clients.push_back(std::async(std::launch::async, [this, i, start] {
            start.wait();
            auto result = post("/VizoroRaroze/sayText", "{\"text\": \"client " + std::to_string(i) + "\"}",
                               "application/json");
            return result ? result->status : 0;
        }));
    }
    go.set_value();
    for (auto& client : clients)
        EXPECT_EQ(client.get(), 200);
    ASSERT_TRUE(service->waitForLog(
        [](const QStringList& lines) { return countLines(lines, "INFO VoiceEngine: vocalizing") >= 10; }));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(countLines(service->log(), QStringLiteral("INFO VoiceEngine: vocalizing: 'client %1'").arg(i)), 1);
}

// Clients that call while a long request holds the service wait for it and are answered.
TEST_F(ServiceE2eTest, RequestsWaitingBehindALongOneAreHandledAfterIt)
{
    startService(QString(), QStringLiteral("GUI_logLocationData=true\n"));
    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("In four hundred metres, at the roundabout, take the third exit. ");
    auto first = std::async(std::launch::async, [&] {
        auto result = post("/VizoroRaroze/sayText",
                           QJsonDocument(QJsonObject{{"text", longText}}).toJson().toStdString(), "application/json");
        return result ? result->status : 0;
    });
    // Its handling has begun once the engine has logged it.
    ASSERT_TRUE(service->waitForLog(
        [](const QStringList& lines) { return countLines(lines, "INFO VoiceEngine: vocalizing") >= 1; }));
    std::vector<std::future<int>> waiting;
    for (int i = 0; i < 10; ++i) {
        waiting.push_back(std::async(std::launch::async, [this] {
            auto result = post("/VizoroRaroze/sayText", R"({"text": "Now"})", "application/json");
            return result ? result->status : 0;
        }));
    }
    EXPECT_EQ(first.get(), 200);
    for (auto& client : waiting)
        EXPECT_EQ(client.get(), 200);
    ASSERT_TRUE(service->waitForLog(
        [](const QStringList& lines) { return countLines(lines, "INFO VoiceEngine: vocalizing") >= 11; }));
    QStringList handled;
    for (const QString& line : service->log())
        if (line.startsWith(QStringLiteral("INFO VoiceEngine: vocalizing")))
            handled << line;
    ASSERT_EQ(handled.size(), 11);
    EXPECT_TRUE(handled.first().contains(QStringLiteral("roundabout")));
    for (int i = 1; i < handled.size(); ++i)
        EXPECT_EQ(handled.at(i), QStringLiteral("INFO VoiceEngine: vocalizing: 'Now'"));
}

TEST_F(ServiceE2eTest, SigtermAndSigintEndTheProcessWithStatus0AfterTheFinaliser)
{
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        startService();
        expectAlive("start");
        EXPECT_EQ(service->terminate(signalNumber), 0) << signalNumber;
        const QStringList lines = service->log();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("INFO Finalizer: shutdown complete")))
            << lines.join('\n').toStdString();
    }
}

// GET is for methods without arguments: a GET that carries arguments, or of a method that
// takes them, is refused and speaks nothing.
TEST_F(ServiceE2eTest, AGetWithArgumentsIsRefusedAndNothingIsSpoken)
{
    startService(QString(), QStringLiteral("GUI_logLocationData=true\n"));
    const std::vector<std::pair<const char*, int>> cases = {
        {"/VizoroRaroze/sayText?text=Turn%20left", 405},
        {"/VizoroRaroze/sayText", 405},
        {"/VizoroRaroze/ServiceStatus?verbose=1", 405},
        {"/VizoroRaroze/ServiceStatus", 200},
    };
    for (const auto& [target, status] : cases) {
        httplib::Client client("127.0.0.1", service->port());
        auto result = client.Get(target);
        ASSERT_TRUE(result) << target;
        EXPECT_EQ(result->status, status) << target;
        if (status == 405) {
            EXPECT_EQ(result->get_header_value("Allow"), "POST") << target;
            EXPECT_EQ(jsonOf(result->body).value(QStringLiteral("error")).toInt(), 4) << target;
        }
    }
    // Requests are handled in order: once this one is spoken, any earlier one would have been.
    expectAlive("the GET requests");
    ASSERT_TRUE(service->waitForLog(
        [](const QStringList& lines) { return countLines(lines, "INFO VoiceEngine: vocalizing") >= 1; }));
    const QStringList lines = service->log();
    EXPECT_EQ(countLines(lines, QStringLiteral("INFO VoiceEngine: vocalizing")), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(countLines(lines, QStringLiteral("INFO VoiceEngine: vocalizing: 'still here'")), 1);
}

// A port the service cannot have ends start-up with one "ERROR" line naming the address and
// the reason and a non-zero exit status, instead of a process that runs on deaf; a second
// instance on the same port cannot share it.
TEST(ServiceStartupTest, APortThatCannotBeBoundEndsStartUpWithOneErrorLine)
{
    ServiceProcess first;
    ASSERT_TRUE(first.start());
    const QString httpPort = QString::number(first.port());
    const QString udpPort = QString::number(first.dataListenPort());
    struct Case
    {
        QString ini;
        QString address;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"service_port=" + httpPort, "127.0.0.1:" + httpPort, "in use"},
        {"service_port=70000", "127.0.0.1:70000", "out of range"},
        {"data_listen_port=" + udpPort, "127.0.0.1:" + udpPort, "in use"},
        {"data_listen_low_frequency_port=-1", "127.0.0.1:-1", "out of range"},
    };
    for (const Case& c : cases) {
        ServiceProcess second(c.ini + QLatin1Char('\n'));
        second.start();
        EXPECT_EQ(second.waitForExit(), 1) << c.ini.toStdString();
        const QStringList lines = second.log();
        EXPECT_EQ(countLines(lines, QStringLiteral("ERROR")), 1) << lines.join('\n').toStdString();
        EXPECT_EQ(countLines(lines, QStringLiteral("ERROR"), c.address + QStringLiteral(": ")), 1)
            << lines.join('\n').toStdString();
        EXPECT_EQ(countLines(lines, QStringLiteral("ERROR"), c.reason), 1) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^INFO Finalizer: shutdown complete"))).size(), 1)
            << lines.join('\n').toStdString();
    }
    // The first instance kept its port and answers every call.
    httplib::Client client("127.0.0.1", first.port());
    for (int i = 0; i < 3; ++i) {
        auto result = client.Get("/VizoroRaroze/ServiceStatus");
        ASSERT_TRUE(result);
        EXPECT_EQ(jsonOf(result->body).value(QStringLiteral("requests")).toInt(), i);
    }
}

TEST(ServiceCommandLineTest, BadOptionsExitWithStatus2AndOneClearLine)
{
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{QStringLiteral("--bogus")}, QStringLiteral("unknown option '--bogus'")},
        {{QStringLiteral("--config"), QStringLiteral("/nonexistent/vizoro.ini")},
         QStringLiteral("cannot read config file")},
        {{QStringLiteral("--set"), QStringLiteral("novalue")}, QStringLiteral("KEY=VALUE")},
    };
    for (const auto& [args, expected] : cases) {
        QString err;
        EXPECT_EQ(runProgram(ServiceProcess::executable(), args, &err), 2) << args.join(' ').toStdString();
        const QStringList lines = err.split(QLatin1Char('\n'));
        EXPECT_TRUE(lines.first().contains(expected)) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("usage:"))) << err.toStdString();
    }
}

class VizoroSayTest : public ServiceE2eTest
{
protected:
    static QString say() { return ServiceProcess::programPath("VIZORO_SAY", QStringLiteral("vizoro-say")); }
};

TEST_F(VizoroSayTest, SpeaksSynchronouslyAndAsynchronously)
{
    startService(QString(), QStringLiteral("GUI_logLocationData=true\nGUI_audioReady=true\n"));
    const QString port = QString::number(service->port());
    QString err;
    EXPECT_EQ(runProgram(say(), {QStringLiteral("--port"), port, QStringLiteral("Turn left")}, &err), 0)
        << err.toStdString();
    EXPECT_EQ(runProgram(say(),
                         {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), port,
                          QStringLiteral("--async"), QStringLiteral("Keep right")},
                         &err),
              0)
        << err.toStdString();
    ASSERT_TRUE(service->waitForLog(
        [](const QStringList& lines) { return countLines(lines, "INFO VoiceEngine: vocalizing") >= 2; }));
    EXPECT_EQ(countLines(service->log(), QStringLiteral("INFO VoiceEngine: vocalizing: 'Turn left'")), 1);
    EXPECT_EQ(countLines(service->log(), QStringLiteral("INFO VoiceEngine: vocalizing: 'Keep right'")), 1);
}

TEST_F(VizoroSayTest, ReadsTheTextFromStandardInputWhenNoneIsGiven)
{
    startService(QString(), QStringLiteral("GUI_logLocationData=true\nGUI_audioReady=true\n"));
    const QStringList args{QStringLiteral("--port"), QString::number(service->port())};
    QString err;
    EXPECT_EQ(runProgram(say(), args, &err, 60000, "Keep right\n"), 0) << err.toStdString();
    EXPECT_EQ(runProgram(say(), args, &err, 60000, "Then \"turn\" left\\\tnow\r\n"), 0) << err.toStdString();
    ASSERT_TRUE(service->waitForLog(
        [](const QStringList& lines) { return countLines(lines, "INFO VoiceEngine: vocalizing") >= 2; }));
    EXPECT_EQ(countLines(service->log(), QStringLiteral("INFO VoiceEngine: vocalizing: 'Keep right'")), 1);
    EXPECT_EQ(countLines(service->log(), QStringLiteral("INFO VoiceEngine: vocalizing: 'Then \"turn\" left")), 1);

    // Nothing to read is a bad command line, not an empty request.
    EXPECT_EQ(runProgram(say(), args, &err, 60000, ""), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("no text"))) << err.toStdString();
    EXPECT_EQ(countLines(service->log(), QStringLiteral("INFO VoiceEngine: vocalizing")), 2);
}

// --async returns once the service holds the whole request, while the synchronous call
// waits for the answer: a stand-in service that answers only when told to.
TEST_F(VizoroSayTest, AsyncReturnsOnceTheServiceHasTheRequest)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> bodies;
    bool release = false;
    httplib::Server holding;
    holding.Post("/VizoroRaroze/sayText", [&](const httplib::Request& req, httplib::Response&) {
        std::unique_lock<std::mutex> lock(mutex);
        bodies.push_back(req.body);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
    });
    const int port = holding.bind_to_any_port("127.0.0.1");
    std::thread server([&] { holding.listen_after_bind(); });
    const auto received = [&](size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return bodies.size() >= count; });
    };

    QString err;
    EXPECT_EQ(runProgram(say(),
                         {QStringLiteral("--port"), QString::number(port), QStringLiteral("--async"),
                          QStringLiteral("Keep right")},
                         &err, 20000),
              0)
        << "returns while the service still holds the call: " << err.toStdString();
    ASSERT_TRUE(received(1));

    QProcess waiting;
    waiting.start(say(), {QStringLiteral("--port"), QString::number(port), QStringLiteral("Turn left")});
    waiting.closeWriteChannel();
    ASSERT_TRUE(received(2));
    EXPECT_FALSE(waiting.waitForFinished(500)) << "the synchronous call waits for the answer";
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        EXPECT_EQ(bodies.at(0), R"({"text":"Keep right"})");
        EXPECT_EQ(bodies.at(1), R"({"text":"Turn left"})");
    }
    changed.notify_all();
    EXPECT_TRUE(waiting.waitForFinished(20000));
    EXPECT_EQ(waiting.exitCode(), 0) << waiting.readAllStandardError().toStdString();
    holding.stop();
    server.join();
}

// The status follows the answer's X-Speech header: 3 and its reason, unescaped, on one line
// when the text was not played; an answer without it (an older service) counts as played.
TEST_F(VizoroSayTest, ATextNotPlayedGivesStatusThreeAndItsReason)
{
    std::mutex mutex;
    std::string header;
    httplib::Server answering;
    answering.Post("/VizoroRaroze/sayText", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!header.empty())
            res.set_header("X-Speech", header);
    });
    const int port = answering.bind_to_any_port("127.0.0.1");
    std::thread server([&] { answering.listen_after_bind(); });
    const struct
    {
        std::string header;
        int status;
        QString err;
    } cases[] = {
        {"played", 0, QString()},
        {"", 0, QString()},
        {R"(not-played; reason="audio not ready")", 3, QStringLiteral("vizoro-say: not played: audio not ready\n")},
        {R"(not-played; reason="a \"quoted\" \\ reason")", 3,
         QStringLiteral("vizoro-say: not played: a \"quoted\" \\ reason\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        {
            std::lock_guard<std::mutex> lock(mutex);
            header = c.header;
        }
        QString err;
        EXPECT_EQ(runProgram(say(), {QStringLiteral("--port"), QString::number(port), QStringLiteral("x")}, &err),
                  c.status);
        EXPECT_EQ(err, c.err);
    }
    answering.stop();
    server.join();
}

TEST_F(VizoroSayTest, FailuresGiveOneLineAndANonZeroStatus)
{
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const QString closedPort = QString::number(refusing.port());

    // A service that answers every call with an error.
    httplib::Server failing;
    failing.Post(".*", [](const httplib::Request&, httplib::Response& res) {
        res.status = 501;
        res.set_content(R"({"error": 5, "message": "method sayText is not implemented"})", "application/json");
    });
    const int failingPort = failing.bind_to_any_port("127.0.0.1");
    std::thread server([&] { failing.listen_after_bind(); });

    for (const QStringList& args :
         {QStringList{QStringLiteral("--port"), closedPort, QStringLiteral("x")},
          QStringList{QStringLiteral("--port"), closedPort, QStringLiteral("--async"), QStringLiteral("x")},
          QStringList{QStringLiteral("--port"), QString::number(failingPort), QStringLiteral("x")}}) {
        QString err;
        const int status = runProgram(say(), args, &err);
        EXPECT_NE(status, 0) << args.join(' ').toStdString();
        EXPECT_NE(status, -1) << "no crash or hang: " << args.join(' ').toStdString();
        EXPECT_EQ(err.trimmed().count(QLatin1Char('\n')), 0) << "one line: " << err.toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral("vizoro-say: "))) << err.toStdString();
    }
    QString err;
    runProgram(say(), {QStringLiteral("--port"), QString::number(failingPort), QStringLiteral("x")}, &err);
    EXPECT_TRUE(err.contains(QStringLiteral("not implemented"))) << err.toStdString();
    failing.stop();
    server.join();

    EXPECT_EQ(runProgram(say(), {QStringLiteral("--bogus"), QStringLiteral("x")}, &err), 2);
    EXPECT_EQ(runProgram(say(), {}, &err), 2);
}

} // namespace
