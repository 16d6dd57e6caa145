// vizoro-watch: prints every data message the speech service publishes, decoded, one line
// each (a bundle gives one line per message):
//
//   4580 NuanceSayTextUpdate 0x57e112e0 signature 0x801517aa: true
//   4581 NuanceSettings 0x408eb8f4 signature 0x801517aa: "ava", ["enu", "ged"]
#include "DataMessageCodec.h"
#include "VizoroRarozeMessages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

namespace {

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

int fail(const QString& message)
{
    std::fprintf(stderr, "vizoro-watch: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vizoro-watch"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints the data messages the speech service publishes."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption ports(QStringLiteral("port"),
                                   QStringLiteral("Port to listen on; repeatable (default 4580 and 4581; 0: any free "
                                                  "port, named on standard error)."),
                                   QStringLiteral("port"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("Exit after this many messages."),
                                   QStringLiteral("n"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Exit with status 1 after this many seconds."),
                                     QStringLiteral("s"));
    parser.addOptions({address, ports, count, timeout});
    parser.process(app);

    const QHostAddress listenAddress(parser.value(address));
    if (listenAddress.isNull())
        return fail(QStringLiteral("bad address %1").arg(parser.value(address)));
    QStringList portTexts = parser.values(ports);
    if (portTexts.isEmpty())
        portTexts = QStringList{QStringLiteral("4580"), QStringLiteral("4581")};
    const int maxMessages = parser.isSet(count) ? parser.value(count).toInt() : -1;
    int printed = 0;

    std::vector<std::unique_ptr<QUdpSocket>> sockets;
    for (const QString& portText : portTexts) {
        bool ok = false;
        const uint requested = portText.toUInt(&ok);
        if (!ok || requested > 65535)
            return fail(QStringLiteral("bad port %1").arg(portText));
        auto socket = std::make_unique<QUdpSocket>();
        const bool bound = listenAddress.isMulticast()
            ? socket->bind(QHostAddress(QHostAddress::AnyIPv4), quint16(requested), QUdpSocket::ShareAddress)
                && socket->joinMulticastGroup(listenAddress)
            : socket->bind(listenAddress, quint16(requested));
        if (!bound)
            return fail(QStringLiteral("cannot listen on port %1: %2").arg(requested).arg(socket->errorString()));
        const uint port = socket->localPort();
        // Said only once bound, so whoever reads it may start publishing at once.
        if (requested == 0) {
            std::fprintf(stderr, "vizoro-watch: listening on port %u\n", port);
            std::fflush(stderr);
        }
        QUdpSocket* raw = socket.get();
        QObject::connect(raw, &QUdpSocket::readyRead, [raw, port, maxMessages, &printed] {
            while (raw->hasPendingDatagrams()) {
                const QNetworkDatagram datagram = raw->receiveDatagram();
                QVector<DataMessage> messages;
                const DataMessageFault fault = DataMessageCodec::decode(datagram.data(), &messages);
                if (fault != DataMessageFault::None) {
                    std::printf("%u undecodable datagram of %d bytes: %s\n", port, int(datagram.data().size()),
                                qPrintable(DataMessageCodec::faultText(fault)));
                }
                for (const DataMessage& message : qAsConst(messages)) {
                    QStringList elements;
                    for (const QVariant& element : message.elements)
                        elements.append(text(element));
                    std::printf("%u %s 0x%08x signature 0x%08x: %s\n", port, qPrintable(messageName(message.number)),
                                message.number, message.signature, qPrintable(elements.join(QStringLiteral(", "))));
                    if (maxMessages > 0 && ++printed >= maxMessages) {
                        std::fflush(stdout);
                        QCoreApplication::exit(0);
                        return;
                    }
                }
                std::fflush(stdout);
            }
        });
        sockets.push_back(std::move(socket));
    }
    if (parser.isSet(timeout))
        QTimer::singleShot(int(parser.value(timeout).toDouble() * 1000), [] { QCoreApplication::exit(1); });
    return app.exec();
}
