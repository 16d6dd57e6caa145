// The program itself runs with the audit: its executable exports the audited functions (so
// every library's calls reach them), and its own start-up, a spoken request and its shutdown
// make no audit report.

#include "QtAppEnvironment.h"
#include "ServiceProcess.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// One HTTP/1.1 exchange with the service on loopback; the whole response, or empty.
QByteArray httpExchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(request);
    QByteArray response;
    QDeadlineTimer deadline(30000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(200);
        response += socket.readAll();
    }
    return response + socket.readAll();
}

QByteArray serviceStatus(quint16 port)
{
    return httpExchange(port,
                        "GET /VizoroRaroze/ServiceStatus HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        "Connection: close\r\n\r\n");
}

QByteArray sayText(quint16 port, const QByteArray& text)
{
    const QByteArray body = "{\"text\": \"" + text + "\"}";
    return httpExchange(port,
                        "POST /VizoroRaroze/sayText HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        "Content-Type: application/json\r\nContent-Length: "
                            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

// Waits until the service answers, the way a peer would find out that it is up.
bool waitUntilServing(const ServiceProcess& service)
{
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && service.isRunning()) {
        if (serviceStatus(service.port()).startsWith("HTTP/1.1 200"))
            return true;
        QThread::msleep(100);
    }
    return false;
}

TEST(ServiceAudit, ExecutableExportsTheAuditedFunctions)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"), QStringLiteral("--defined-only"), ServiceProcess::executable()});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0);
    const QByteArray symbols = nm.readAllStandardOutput();
    for (const char* name :
         {"_ZN6QTimer5startEi", "_ZN6QTimer5startEv", "_ZN6QTimer4stopEv",
          "_ZN7QObject7connectEPKS_PKcS1_S3_N2Qt14ConnectionTypeE", "_ZN7QObject10disconnectEPKS_PKcS1_S3_",
          "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS7"
          "_"
          "S7_S7_S7_S7_S7_S7_S7_S7_"}) {
        EXPECT_TRUE(symbols.contains(QByteArray(" T ") + name + '\n')) << name;
    }
}

TEST(ServiceAudit, StartUpRequestAndShutdownMakeNoAuditReport)
{
    // Audio into a file, so that the request goes all the way to the device.
    ServiceProcess service;
    ASSERT_TRUE(service.start()) << qPrintable(service.log().join('\n'));
    const bool serving = waitUntilServing(service);
    EXPECT_TRUE(serving) << qPrintable(service.log().join('\n'));
    // Whatever the answer, the request's road through the process is audited too.
    EXPECT_TRUE(sayText(service.port(), "Turn left").startsWith("HTTP/1.1 "));
    EXPECT_NE(service.terminate(), -1) << "it ends by itself when asked to stop";
    const QString output = service.log().join('\n');
    EXPECT_FALSE(output.contains(QLatin1String("ASSERT"))) << qPrintable(output);
}

} // namespace
