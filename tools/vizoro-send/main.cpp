// vizoro-send: sends one data message of the centre-display or vehicle service, as that
// service would broadcast it, to the speech service's listen port; with --every, again at
// that period until it is stopped (SIGINT or SIGTERM end it with status 0).
//
//   vizoro-send GUIOptions 41=German 57=true
//   vizoro-send VehicleConfig 28=EU 38=GB
//   vizoro-send --every 1000 VehicleConfig 28=EU 38=ES
//
// The message goes out with its number, its service's signature and its full element
// count; elements not given are invalid variants. A value "true" or "false" is sent as a
// bool, a decimal or 0x-hexadecimal number as an int, anything else as a string (the
// listeners take enumerators by name).
#include "DataMessageCodec.h"
#include "Logger.h"
#include "SignalHandlers.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

namespace {

struct KnownMessage
{
    const char* name;
    quint32 number;
    quint32 signature;
    int elements;
};

constexpr quint32 kCenterDisplay = 0x24973F7D;
constexpr quint32 kVehicle = 0x2D968419;

const KnownMessage kMessages[] = {
    {"GUIOptions", 0xB8C96D77, kCenterDisplay, 185},
    {"GUIData", 0xDACE4DA0, kCenterDisplay, 88},
    {"GUIRunState", 0xEA27E4B3, kCenterDisplay, 37},
    {"VehicleVolatile2", 0xFBC7A644, kVehicle, 41},
    {"VehicleAssistStatus", 0xBF038AC4, kVehicle, 7},
    {"VehiclePowerStatus", 0x5ED393C2, kVehicle, 11},
    {"VehicleStableBasics", 0xE7A0FB4E, kVehicle, 22},
    {"Vehicle", 0x35F77152, kVehicle, 146},
    {"VehicleSecurity", 0x348AD7EC, kVehicle, 1},
    {"VehicleConfig", 0x1DA57A08, kVehicle, 116},
};

int fail(const QString& text)
{
    std::fprintf(stderr, "vizoro-send: %s\n", qPrintable(text));
    return 2;
}

bool parseNumber(const QString& text, quint32* out)
{
    bool ok = false;
    const qulonglong value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toULongLong(&ok, 16)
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
    parser.setApplicationDescription(QStringLiteral("Sends one data message of the centre-display or vehicle service."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("message"),
                                 QStringLiteral("Message name (GUIOptions, GUIData, GUIRunState, VehicleConfig, ...) "
                                                "or number (then --signature and --elements are needed)."));
    parser.addPositionalArgument(QStringLiteral("index=value"), QStringLiteral("Elements to set."), QStringLiteral("[index=value...]"));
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

    KnownMessage message{nullptr, 0, 0, -1};
    for (const KnownMessage& known : kMessages) {
        if (args[0] == QLatin1String(known.name))
            message = known;
    }
    if (!message.name && !parseNumber(args[0], &message.number))
        return fail(QStringLiteral("unknown message %1").arg(args[0]));
    if (parser.isSet(signature) && !parseNumber(parser.value(signature), &message.signature))
        return fail(QStringLiteral("bad signature %1").arg(parser.value(signature)));
    if (parser.isSet(count)) {
        bool ok = false;
        message.elements = parser.value(count).toInt(&ok);
        if (!ok || message.elements < 0 || message.elements > 10000)
            return fail(QStringLiteral("bad element count %1").arg(parser.value(count)));
    }
    if (message.elements < 0)
        return fail(QStringLiteral("a message given by number needs --elements"));

    QVector<QVariant> elements(message.elements);
    for (int i = 1; i < args.size(); ++i) {
        const int equals = args[i].indexOf(QLatin1Char('='));
        bool ok = false;
        const int index = equals > 0 ? args[i].left(equals).toInt(&ok) : -1;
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

    const QByteArray datagram = DataMessageCodec::encodeBody(message.number, message.signature, elements);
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
