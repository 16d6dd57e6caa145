// Round trip of a request through the HTTP service transport (client thread -> worker ->
// queue -> service object on the main thread -> answer), and argument parsing.
#include "HttpServiceTransport.h"
#include "ServiceArguments.h"
#include "ServiceCallContext.h"
#include "ServiceInterface.h"

#include <httplib.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

class EchoService : public ServiceInterface
{
public:
    EchoService()
        : ServiceInterface(QStringLiteral("Bench"), QStringLiteral("Bench"), ServiceTypeImplementation)
    {
    }
    void processRequest(ServiceCallContext* ctx) override
    {
        QStringList ignored = ctx->arguments().keys();
        ignored.removeOne(QStringLiteral("text"));
        ctx->setIgnoredArgs(ignored);
        ctx->resultReady();
    }
};

// The transport and its service live on a thread with an event loop of its own, standing
// in for the service process's main thread.
struct Server
{
    Server()
    {
        anchor.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &anchor,
            [this] {
                service = new EchoService;
                transport = new HttpServiceTransport;
                transport->addServer(QStringLiteral("Bench"), service);
                transport->start(QStringLiteral("127.0.0.1"), 0, 65536);
                port = transport->port();
            },
            Qt::BlockingQueuedConnection);
    }
    ~Server()
    {
        QMetaObject::invokeMethod(
            &anchor,
            [this] {
                delete transport;
                delete service;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    QThread thread;
    QObject anchor;
    EchoService* service = nullptr;
    HttpServiceTransport* transport = nullptr;
    int port = 0;
};

Server& server()
{
    static int argc = 1;
    static char name[] = "service_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Server* instance = new Server; // kept until exit
    return *instance;
}

void BM_SayTextRoundTripKeepAlive(benchmark::State& state)
{
    Server& s = server();
    httplib::Client client("127.0.0.1", s.port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const std::string body = R"({"text": "Turn left in 200 metres", "volume": 3})";
    for (auto _ : state) {
        auto result = client.Post("/Bench/sayText", body, "application/json");
        if (!result || result->status != 200)
            state.SkipWithError("request failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SayTextRoundTripNewConnection(benchmark::State& state)
{
    Server& s = server();
    const std::string body = R"({"text": "Turn left in 200 metres"})";
    for (auto _ : state) {
        httplib::Client client("127.0.0.1", s.port);
        auto result = client.Post("/Bench/sayText", body, "application/json");
        if (!result || result->status != 200)
            state.SkipWithError("request failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ParseJsonArguments(benchmark::State& state)
{
    const QByteArray body = R"({"text": "Turn left in 200 metres, then keep right", "volume": 3})";
    for (auto _ : state) {
        QVariantMap arguments;
        QString error;
        benchmark::DoNotOptimize(ServiceArguments::parse("application/json", body, QByteArray(), &arguments, &error));
    }
}

void BM_ParseManyFormArguments(benchmark::State& state)
{
    QByteArray form;
    for (int i = 0; i < 1000; ++i)
        form += "argument" + QByteArray::number(i) + "=value%20" + QByteArray::number(i) + "&";
    for (auto _ : state) {
        QVariantMap arguments;
        QString error;
        benchmark::DoNotOptimize(ServiceArguments::parse("", form, QByteArray(), &arguments, &error));
    }
    state.SetBytesProcessed(state.iterations() * form.size());
}

} // namespace

BENCHMARK(BM_SayTextRoundTripKeepAlive)->UseRealTime();
BENCHMARK(BM_SayTextRoundTripNewConnection)->UseRealTime();
BENCHMARK(BM_ParseJsonArguments);
BENCHMARK(BM_ParseManyFormArguments);
BENCHMARK_MAIN();
