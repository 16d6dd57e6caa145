// vizoro-send: sends one data message of the centre-display or vehicle service, as that
// service would broadcast it, to the speech service's listen port; with --every, again at
// that period until it is stopped (SIGINT or SIGTERM end it with status 0). A bad command
// line ends it with status 2, a datagram that cannot be sent with 1.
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
#include "ToolCommandLine.h"
#include "VehicleMessages.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

struct KnownMessage
{
    DataMessageInfo info;
    quint32 signature;
};

// What to send, where, and how often (0: once).
struct Sending
{
    KnownMessage message{{0, nullptr, -1}, 0};
    QVector<QVariant> elements;
    QHostAddress address;
    quint16 port = 0;
    int periodMs = 0;
};

struct Options
{
    QCommandLineOption host{QStringLiteral("host"), QStringLiteral("Destination address (default 127.0.0.1)."),
                            QStringLiteral("address"), QStringLiteral("127.0.0.1")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("Destination port (default 4590)."),
                            QStringLiteral("port"), QStringLiteral("4590")};
    QCommandLineOption signature{QStringLiteral("signature"),
                                 QStringLiteral("Signature number instead of the service's own."),
                                 QStringLiteral("number")};
    QCommandLineOption count{QStringLiteral("elements"), QStringLiteral("Element count instead of the message's own."),
                             QStringLiteral("n")};
    QCommandLineOption every{QStringLiteral("every"),
                             QStringLiteral("Send the message again every ms milliseconds until stopped."),
                             QStringLiteral("ms")};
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

// The message by name or number, with the signature and element count the options give.
// Each step below returns why the command line is bad, or an empty text.
QString chooseMessage(const QCommandLineParser& parser, const Options& options, const QString& name,
                      KnownMessage* message)
{
    for (const KnownMessage& known : knownMessages()) {
        if (name == QLatin1String(known.info.name))
            *message = known;
    }
    if (!message->info.name && !parseNumber(name, &message->info.number))
        return QStringLiteral("unknown message %1").arg(name);
    if (parser.isSet(options.signature) && !parseNumber(parser.value(options.signature), &message->signature))
        return QStringLiteral("bad signature %1").arg(parser.value(options.signature));
    if (parser.isSet(options.count)) {
        bool ok = false;
        message->info.elementCount = parser.value(options.count).toInt(&ok);
        if (!ok || message->info.elementCount < 0 || message->info.elementCount > 10000)
            return QStringLiteral("bad element count %1").arg(parser.value(options.count));
    }
    if (message->info.elementCount < 0)
        return QStringLiteral("a message given by number needs --elements");
    return QString();
}

// The elements given as index=value or name=value; the others stay invalid.
QString fillElements(const QStringList& assignments, const QString& messageName, Sending* sending)
{
    sending->elements = QVector<QVariant>(sending->message.info.elementCount);
    for (const QString& assignment : assignments) {
        const int equals = assignment.indexOf(QLatin1Char('='));
        const QString key = assignment.left(equals);
        bool ok = false;
        int index = equals > 0 ? key.toInt(&ok) : -1;
        if (equals > 0 && !ok) {
            index = elementIndex(sending->message.info.number, key);
            if (index < 0)
                return QStringLiteral("unknown element %1 in %2").arg(key, messageName);
            ok = true;
        }
        if (!ok || index < 0 || index >= sending->elements.size())
            return QStringLiteral("bad element %1: want index=value with index below %2")
                .arg(assignment)
                .arg(sending->elements.size());
        sending->elements[index] = elementValue(assignment.mid(equals + 1));
    }
    return QString();
}

QString chooseDestination(const QCommandLineParser& parser, const Options& options, Sending* sending)
{
    sending->address = QHostAddress(parser.value(options.host));
    if (sending->address.isNull())
        return QStringLiteral("bad address %1").arg(parser.value(options.host));
    bool ok = false;
    const uint port = parser.value(options.port).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return QStringLiteral("bad port %1").arg(parser.value(options.port));
    sending->port = quint16(port);
    if (parser.isSet(options.every)) {
        sending->periodMs = parser.value(options.every).toInt(&ok);
        if (!ok || sending->periodMs <= 0)
            return QStringLiteral("bad period %1: want milliseconds above 0").arg(parser.value(options.every));
    }
    return QString();
}

QString readCommandLine(const QCommandLineParser& parser, const Options& options, Sending* sending)
{
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return QStringLiteral("no message given");
    QString bad = chooseMessage(parser, options, args[0], &sending->message);
    if (bad.isEmpty())
        bad = fillElements(args.mid(1), args[0], sending);
    if (bad.isEmpty())
        bad = chooseDestination(parser, options, sending);
    return bad;
}

void endOnSignal(int)
{
    ::_exit(0);
}

// Sends `datagram` now and then every period until SIGINT or SIGTERM, which end the
// process with status 0 (there is nothing to finish); a send that fails is reported once
// until sending works again, as a broadcasting service carries on.
int repeat(QUdpSocket& socket, const QByteArray& datagram, const Sending& sending)
{
    struct sigaction action = {};
    action.sa_handler = endOnSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    bool failing = false;
    auto send = [&] {
        if (socket.writeDatagram(datagram, sending.address, sending.port) == datagram.size()) {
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
    timer.start(sending.periodMs);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ToolCommandLine commandLine(QStringLiteral("vizoro-send"),
                                QStringLiteral("[--host ADDRESS] [--port PORT] [--signature N] [--elements N] "
                                               "[--every MS] MESSAGE [ELEMENT=VALUE]..."),
                                QStringLiteral("Sends one data message of the centre-display or vehicle service."));
    QCommandLineParser& parser = commandLine.parser();
    parser.addPositionalArgument(QStringLiteral("message"),
                                 QStringLiteral("Message name (GUIOptions, GUIData, GUIRunState, VehicleConfig, ...) "
                                                "or number (then --signature and --elements are needed)."));
    parser.addPositionalArgument(
        QStringLiteral("element=value"),
        QStringLiteral("Elements to set, by index or data value name (41=German, GUI_navLanguage=German)."),
        QStringLiteral("[element=value...]"));
    const Options options;
    parser.addOptions({options.host, options.port, options.signature, options.count, options.every});
    if (const int status = commandLine.parse(QCoreApplication::arguments()); status >= 0)
        return status;

    Sending sending;
    const QString bad = readCommandLine(parser, options, &sending);
    if (!bad.isEmpty())
        return commandLine.fail(bad);

    const QByteArray datagram = DataMessageCodec::encodeBody(sending.message.info.number, sending.message.signature,
                                                             sending.elements);
    QUdpSocket socket;
    if (sending.periodMs > 0)
        return repeat(socket, datagram, sending);
    if (socket.writeDatagram(datagram, sending.address, sending.port) != datagram.size()) {
        std::fprintf(stderr, "vizoro-send: cannot send: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    return 0;
}
