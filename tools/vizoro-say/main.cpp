// vizoro-say: speaks a text through the running VizoroRaroze service.
//
//   vizoro-say [--host ADDRESS] [--port PORT] [--async] TEXT
//
// Exit status: 0 once the service has spoken the text, 1 when it could not be reached or
// answered an error (one line on stderr), 2 on a bad command line.
#include "Logger.h"
#include "RuntimeEnv.h"
#include "SayClient.h"
#include "VizoroRaroze.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

int fail(int status, const QString& line)
{
    std::fprintf(stderr, "vizoro-say: %s\n", qPrintable(line));
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vizoro-say"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Speaks TEXT through the VizoroRaroze service."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Service address (default 127.0.0.1)."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Service port (default 4570)."),
                                  QStringLiteral("port"), QStringLiteral("4570"));
    const QCommandLineOption async(QStringLiteral("async"), QStringLiteral("Use the asynchronous call."));
    parser.addOptions({host, port, async});
    parser.addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("The text to speak."));

    if (!parser.parse(app.arguments()))
        return fail(2, parser.errorText() + QStringLiteral("\n") + parser.helpText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.positionalArguments().size() != 1)
        return fail(2, QStringLiteral("give exactly one TEXT (quote it)\n") + parser.helpText());
    bool portOk = false;
    const int portNumber = parser.value(port).toInt(&portOk);
    if (!portOk || portNumber <= 0 || portNumber > 65535)
        return fail(2, QStringLiteral("--port needs a number from 1 to 65535"));

    // The proxy finds the service through the framework's settings.
    RuntimeEnv::instance()->setOverride(QStringLiteral("framework/service_address"), parser.value(host));
    RuntimeEnv::instance()->setOverride(QStringLiteral("framework/service_port"), QString::number(portNumber));
    // The framework's own log lines would only repeat the one error line.
    Logger::setSink([](const QString&) {});

    std::unique_ptr<VizoroRaroze> proxy(VizoroRaroze::proxy()); // no service in this process: a new proxy
    SayClient client(proxy.get());
    const QString text = parser.positionalArguments().constFirst();
    QString error;
    const bool ok = parser.isSet(async) ? client.asyncSayText(text, &error) : client.sayText(text, &error);
    if (!ok)
        return fail(1, QStringLiteral("%1:%2: %3").arg(parser.value(host)).arg(portNumber).arg(error));
    return 0;
}
