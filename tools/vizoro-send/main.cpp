// vizoro-send: sends one data message of the centre-display or vehicle service, as that
// service would broadcast it, to the speech service's listen port; with --every, again at
// that period until it is stopped (SIGINT or SIGTERM end it with status 0).
//
//   vizoro-send GUIOptions 41=German 57=true
//   vizoro-send GUIOptions GUI_navLanguage=German
//   vizoro-send VehicleConfig 28=EU 38=GB
//   vizoro-send --every 1000 VehicleConfig 28=EU 38=ES
//
// The message goes out with its number, its service's signature and its full element
// count; elements not given are invalid variants. An element is given by its index or by
// the name of the data value the speech service mirrors it into. A value "true" or "false"
// is sent as a bool, a decimal or 0x-hexadecimal number as an int, anything else as a
// string (the listeners take enumerators by name).
#include "CenterDisplayServiceMessages.h"
#include "DataMessageCodec.h"
#include "Logger.h"
#include "SignalHandlers.h"
#include "VehicleMessages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <vector>

namespace {

struct KnownMessage
{
    DataMessageInfo info;
    quint32 signature;
};

std::vector<KnownMessage> knownMessages()
{
    std::vector<KnownMessage> known;
    for (const DataMessageInfo& info : CenterDisplayServiceMessages::kMessages)
        known.push_back({info, CenterDisplayServiceMessages::kSignature});
    for (const DataMessageInfo& info : VehicleMessages::kMessages)
        known.push_back({info, VehicleMessages::kSignature});
    return known;
}

// The index of the element called `name` in message `number`, or -1.
int elementIndex(quint32 number, const QString& name)
{
    auto find = [&](const auto& elements) {
        for (const DataElementInfo& element : elements) {
            if (element.message == number && name == QLatin1String(element.name))
                return element.index;
        }
        return -1;
    };
    const int index = find(CenterDisplayServiceMessages::kElements);
    return index >= 0 ? index : find(VehicleMessages::kElements);
}

int fail(const QString& text)
{
    std::fprintf(stderr, "vizoro-send: %s\n", qPrintable(text));
    return 2;
}

bool parseNumber(const QString& text, quint32* out)
{
    bool ok = false;
    const qulonglong value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
        ? text.mid(2).toULongLong(&ok, 16)
        : text.toULongLong(&ok, 10);
    if (!ok || value > 0xffffffffull)
        return false;
    *out = quint32(value);
    return true;
}

QVariant elementValue(const QString& text)
{
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    bool ok = false;
    const int number = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? int(text.mid(2).toUInt(&ok, 16))
                                                                                 : text.toInt(&ok, 10);
    if (ok)
        return number;
    return text;
}

// Sends `datagram` now and then every `periodMs` until SIGINT or SIGTERM; a send that fails
// is reported once until sending works again, as a broadcasting service carries on.
int repeat(QUdpSocket& socket, const QByteArray& datagram, const QHostAddress& address, quint16 port, int periodMs)
{
    // The framework's signal handling ends the event loop with status 0; its log line is
    // not for a tool's user.
    Logger::setSink([](const QString&) {});
    registerSignalHandlers();
    bool failing = false;
    auto send = [&] {
        if (socket.writeDatagram(datagram, address, port) == datagram.size()) {
            failing = false;
        } else if (!failing) {
            failing = true;
            std::fprintf(stderr, "vizoro-send: cannot send: %s\n", qPrintable(socket.errorString()));
        }
    };
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, send);
    send();
    timer.start(periodMs);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vizoro-send"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sends one data message of the centre-display or vehicle service."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("message"),
                                 QStringLiteral("Message name (GUIOptions, GUIData, GUIRunState, VehicleConfig, ...) "
                                                "or number (then --signature and --elements are needed)."));
    parser.addPositionalArgument(
        QStringLiteral("element=value"),
        QStringLiteral("Elements to set, by index or data value name (41=German, GUI_navLanguage=German)."),
        QStringLiteral("[element=value...]"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Destination address (default 127.0.0.1)."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Destination port (default 4590)."),
                                  QStringLiteral("port"), QStringLiteral("4590"));
    const QCommandLineOption signature(QStringLiteral("signature"),
                                       QStringLiteral("Signature number instead of the service's own."),
                                       QStringLiteral("number"));
    const QCommandLineOption count(QStringLiteral("elements"),
                                   QStringLiteral("Element count instead of the message's own."), QStringLiteral("n"));
    const QCommandLineOption every(QStringLiteral("every"),
                                   QStringLiteral("Send the message again every ms milliseconds until stopped."),
                                   QStringLiteral("ms"));
    parser.addOptions({host, port, signature, count, every});
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return fail(QStringLiteral("no message given (see --help)"));

    KnownMessage message{{0, nullptr, -1}, 0};
    for (const KnownMessage& known : knownMessages()) {
        if (args[0] == QLatin1String(known.info.name))
            message = known;
    }
    if (!message.info.name && !parseNumber(args[0], &message.info.number))
        return fail(QStringLiteral("unknown message %1").arg(args[0]));
    if (parser.isSet(signature) && !parseNumber(parser.value(signature), &message.signature))
        return fail(QStringLiteral("bad signature %1").arg(parser.value(signature)));
    if (parser.isSet(count)) {
        bool ok = false;
        message.info.elementCount = parser.value(count).toInt(&ok);
        if (!ok || message.info.elementCount < 0 || message.info.elementCount > 10000)
            return fail(QStringLiteral("bad element count %1").arg(parser.value(count)));
    }
    if (message.info.elementCount < 0)
        return fail(QStringLiteral("a message given by number needs --elements"));

    QVector<QVariant> elements(message.info.elementCount);
    for (int i = 1; i < args.size(); ++i) {
        const int equals = args[i].indexOf(QLatin1Char('='));
        const QString key = args[i].left(equals);
        bool ok = false;
        int index = equals > 0 ? key.toInt(&ok) : -1;
        if (equals > 0 && !ok) {
            index = elementIndex(message.info.number, key);
            if (index < 0)
                return fail(QStringLiteral("unknown element %1 in %2").arg(key, args[0]));
            ok = true;
        }
        if (!ok || index < 0 || index >= elements.size())
            return fail(QStringLiteral("bad element %1: want index=value with index below %2")
                            .arg(args[i])
                            .arg(elements.size()));
        elements[index] = elementValue(args[i].mid(equals + 1));
    }

    const QHostAddress address(parser.value(host));
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (address.isNull())
        return fail(QStringLiteral("bad address %1").arg(parser.value(host)));
    if (!portOk || portNumber == 0 || portNumber > 65535)
        return fail(QStringLiteral("bad port %1").arg(parser.value(port)));

    int periodMs = 0;
    if (parser.isSet(every)) {
        bool ok = false;
        periodMs = parser.value(every).toInt(&ok);
        if (!ok || periodMs <= 0)
            return fail(QStringLiteral("bad period %1: want milliseconds above 0").arg(parser.value(every)));
    }

    const QByteArray datagram = DataMessageCodec::encodeBody(message.info.number, message.signature, elements);
    QUdpSocket socket;
    if (periodMs == 0) {
        if (socket.writeDatagram(datagram, address, quint16(portNumber)) != datagram.size()) {
            std::fprintf(stderr, "vizoro-send: cannot send: %s\n", qPrintable(socket.errorString()));
            return 1;
        }
        return 0;
    }
    return repeat(socket, datagram, address, quint16(portNumber), periodMs);
}
