// Data messages: decoding a "GUIOptions" datagram and offering it to both listeners, as the
// receiver does for every broadcast; building and sending "NuanceSettings".
#include "CenterDisplayServiceDataListener.h"
#include "DataMessageCodec.h"
#include "DataMessageReceiver.h"
#include "Logger.h"
#include "RuntimeEnv.h"
#include "VehicleDataListener.h"
#include "VizoroRarozeDataPublisher.h"
#include "VizoroRarozeDataValues.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QUdpSocket>

namespace {

// A "GUIOptions" message as the centre display sends it: a mix of the element types its
// values have, with the three elements this service reads.
QByteArray guiOptions(const QString& navLanguage)
{
    QVector<QVariant> values(185);
    for (int i = 0; i < values.size(); ++i) {
        switch (i % 4) {
        case 0:
            values[i] = i % 8 == 0;
            break;
        case 1:
            values[i] = i * 3;
            break;
        case 2:
            values[i] = QStringLiteral("option%1").arg(i);
            break;
        default:
            break; // invalid
        }
    }
    values[40] = QStringLiteral("English");
    values[41] = navLanguage;
    values[57] = false;
    return DataMessageCodec::encodeBody(CenterDisplayServiceDataListener::kGUIOptions,
                                        CenterDisplayServiceDataListener::kSignature, values);
}

void BM_DecodeAndOfferGUIOptions(benchmark::State& state)
{
    CenterDisplayServiceDataListener center;
    VehicleDataListener vehicle;
    DataMessageReceiver receiver({&center, &vehicle});
    // Arg 0: the same message every time (the usual periodic broadcast, nothing changes);
    // arg 1: the navigation language alternates, so every message commits and announces.
    const QByteArray datagrams[2] = {guiOptions("German"), guiOptions(state.range(0) ? "French" : "German")};
    long long now = 1;
    size_t i = 0;
    for (auto _ : state) {
        if (!receiver.offerDatagram(datagrams[i++ & 1], ++now, QStringLiteral("127.0.0.1:1")))
            state.SkipWithError("refused");
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * datagrams[0].size());
}
BENCHMARK(BM_DecodeAndOfferGUIOptions)->Arg(0)->Arg(1);

// A local sender flooding the listen port with "VehicleConfig" messages one element short:
// each is refused with a warning that the limiter only counts after the first, so the cost
// per datagram is decoding plus one limiter look-up, and the log stays quiet.
void BM_RefusedMessageFlood(benchmark::State& state)
{
    CenterDisplayServiceDataListener center;
    VehicleDataListener vehicle;
    DataMessageReceiver receiver({&center, &vehicle});
    const QByteArray datagram = DataMessageCodec::encodeBody(VehicleDataListener::kVehicleConfig,
                                                             VehicleDataListener::kSignature, QVector<QVariant>(115));
    long long lines = 0;
    Logger::setSink([&](const QString&) { ++lines; });
    long long now = 1;
    for (auto _ : state)
        receiver.offerDatagram(datagram, ++now, QStringLiteral("127.0.0.1:1"));
    Logger::setSink({});
    state.SetItemsProcessed(state.iterations());
    state.counters["log_lines"] = double(lines);
}
BENCHMARK(BM_RefusedMessageFlood);

void BM_DecodeGUIOptionsOnly(benchmark::State& state)
{
    const QByteArray datagram = guiOptions("German");
    QVector<DataMessage> messages;
    for (auto _ : state)
        benchmark::DoNotOptimize(DataMessageCodec::decode(datagram, &messages));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeGUIOptionsOnly);

void BM_BuildAndSendNuanceSettings(benchmark::State& state)
{
    QUdpSocket sink;
    sink.bind(QHostAddress(QHostAddress::LocalHost), 0);
    RuntimeEnv::instance()->setOverride("framework/data_publish_port", QString::number(sink.localPort()));
    RuntimeEnv::instance()->setOverride("framework/data_publish_low_frequency_port", QString::number(sink.localPort()));
    NUANCE_ttsSpeakerName.setValue(QStringLiteral("serena"));
    NUANCE_supportedLanguages.setValue(QVariantList{"enu", "eng", "ged", "frf", "spm", "iti", "jpj", "mnc"});
    VizoroRarozeDataPublisher publisher;
    char drain[2048];
    for (auto _ : state) {
        publisher.publishNuanceSettingsMessage();
        while (sink.hasPendingDatagrams())
            sink.readDatagram(drain, sizeof drain);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildAndSendNuanceSettings);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Logger::setSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
