// vizoro-watch: prints every data message the speech service publishes, decoded, one line
// each (a bundle gives one line per message):
//
//   4580 NuanceSayTextUpdate 0x57e112e0 signature 0x801517aa: true
//   4581 NuanceSettings 0x408eb8f4 signature 0x801517aa: "ava", ["enu", "ged"]
#include "DataMessageCodec.h"
#include "ToolCommandLine.h"
#include "VizoroRarozeMessages.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Options
{
    QCommandLineOption host{QStringLiteral("host"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                            QStringLiteral("address"), QStringLiteral("127.0.0.1")};
    // The option's name before the tools agreed on --host; kept for scripts that use it.
    QCommandLineOption address{QStringLiteral("address"), QString(), QStringLiteral("address")};
    QCommandLineOption ports{QStringLiteral("port"),
                             QStringLiteral("Port to listen on; repeatable (default 4580 and 4581; 0: any free "
                                            "port, named on standard error)."),
                             QStringLiteral("port")};
    QCommandLineOption count{QStringLiteral("count"), QStringLiteral("Exit after this many messages."),
                             QStringLiteral("n")};
    QCommandLineOption timeout{QStringLiteral("timeout"), QStringLiteral("Exit with status 1 after this many seconds."),
                               QStringLiteral("s")};
};

// What to listen on, and when to stop (-1: never).
struct Watching
{
    QHostAddress address;
    std::vector<quint16> ports;
    int maxMessages = -1;
    int timeoutMs = -1;
};

QString messageName(quint32 number)
{
    for (const DataMessageInfo& message : VizoroRarozeMessages::kMessages) {
        if (message.number == number)
            return QString::fromLatin1(message.name);
    }
    return QStringLiteral("message");
}

QString text(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("<invalid>");
    switch (value.type()) {
    case QVariant::String:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case QVariant::List:
    case QVariant::StringList: {
        QStringList parts;
        for (const QVariant& item : value.toList())
            parts.append(text(item));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QVariant::Map: {
        QStringList parts;
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            parts.append(it.key() + QStringLiteral(": ") + text(it.value()));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    default:
        return value.toString();
    }
}

// Why the command line is bad, or an empty text.
QString readCommandLine(const QCommandLineParser& parser, const Options& options, Watching* watching)
{
    const QString address = parser.value(parser.isSet(options.address) ? options.address : options.host);
    watching->address = QHostAddress(address);
    if (watching->address.isNull())
        return QStringLiteral("bad address %1").arg(address);
    QStringList portTexts = parser.values(options.ports);
    if (portTexts.isEmpty())
        portTexts = QStringList{QStringLiteral("4580"), QStringLiteral("4581")};
    for (const QString& portText : portTexts) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (!ok || port > 65535)
            return QStringLiteral("bad port %1").arg(portText);
        watching->ports.push_back(quint16(port));
    }
    bool ok = true;
    if (parser.isSet(options.count))
        watching->maxMessages = parser.value(options.count).toInt(&ok);
    if (!ok || watching->maxMessages == 0 || watching->maxMessages < -1)
        return QStringLiteral("bad count %1: want a number above 0").arg(parser.value(options.count));
    if (parser.isSet(options.timeout)) {
        const double seconds = parser.value(options.timeout).toDouble(&ok);
        if (!ok || seconds <= 0 || seconds > 24 * 3600)
            return QStringLiteral("bad timeout %1: want seconds above 0").arg(parser.value(options.timeout));
        watching->timeoutMs = int(seconds * 1000);
    }
    return QString();
}

// Binds `socket` to `port` (joining the group for a multicast address).
bool listen(QUdpSocket& socket, const QHostAddress& address, quint16 port)
{
    if (!address.isMulticast())
        return socket.bind(address, port);
    return socket.bind(QHostAddress(QHostAddress::AnyIPv4), port, QUdpSocket::ShareAddress)
        && socket.joinMulticastGroup(address);
}

// Prints one datagram's messages, a line each; false once `maxMessages` are printed.
bool printDatagram(uint port, const QByteArray& datagram, int maxMessages, int* printed)
{
    QVector<DataMessage> messages;
    const DataMessageFault fault = DataMessageCodec::decode(datagram, &messages);
    if (fault != DataMessageFault::None) {
        std::printf("%u undecodable datagram of %d bytes: %s\n", port, int(datagram.size()),
                    qPrintable(DataMessageCodec::faultText(fault)));
    }
    for (const DataMessage& message : qAsConst(messages)) {
        QStringList elements;
        for (const QVariant& element : message.elements)
            elements.append(text(element));
        std::printf("%u %s 0x%08x signature 0x%08x: %s\n", port, qPrintable(messageName(message.number)),
                    message.number, message.signature, qPrintable(elements.join(QStringLiteral(", "))));
        if (maxMessages > 0 && ++*printed >= maxMessages)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ToolCommandLine commandLine(QStringLiteral("vizoro-watch"),
                                QStringLiteral("[--host ADDRESS] [--port PORT]... [--count N] [--timeout S]"),
                                QStringLiteral("Prints the data messages the speech service publishes."));
    const Options options;
    QCommandLineOption address = options.address;
    address.setFlags(QCommandLineOption::HiddenFromHelp);
    commandLine.parser().addOptions({options.host, address, options.ports, options.count, options.timeout});
    if (const int status = commandLine.parse(QCoreApplication::arguments()); status >= 0)
        return status;
    Watching watching;
    const QString bad = readCommandLine(commandLine.parser(), options, &watching);
    if (!bad.isEmpty())
        return commandLine.fail(bad);

    int printed = 0;
    std::vector<std::unique_ptr<QUdpSocket>> sockets;
    for (const quint16 requested : watching.ports) {
        auto socket = std::make_unique<QUdpSocket>();
        if (!listen(*socket, watching.address, requested))
            return commandLine.fail(
                QStringLiteral("cannot listen on port %1: %2").arg(requested).arg(socket->errorString()));
        const uint port = socket->localPort();
        // Said only once bound, so whoever reads it may start publishing at once.
        if (requested == 0) {
            std::fprintf(stderr, "vizoro-watch: listening on port %u\n", port);
            std::fflush(stderr);
        }
        QUdpSocket* raw = socket.get();
        QObject::connect(raw, &QUdpSocket::readyRead, [raw, port, &watching, &printed] {
            while (raw->hasPendingDatagrams()) {
                const bool more = printDatagram(port, raw->receiveDatagram().data(), watching.maxMessages, &printed);
                std::fflush(stdout);
                if (!more) {
                    QCoreApplication::exit(0);
                    return;
                }
            }
        });
        sockets.push_back(std::move(socket));
    }
    if (watching.timeoutMs > 0)
        QTimer::singleShot(watching.timeoutMs, [] { QCoreApplication::exit(1); });
    return app.exec();
}
