// The program itself runs with the audit: its executable exports the audited functions (so
// every library's calls reach them), and its own start-up, a spoken request and its shutdown
// make no audit report.

#include "QtAppEnvironment.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

QString binaryDir()
{
    return qEnvironmentVariable("VIZORO_BINARY_DIR");
}

QString sourceDir()
{
    return qEnvironmentVariable("VIZORO_SOURCE_DIR");
}

QString programPath()
{
    return binaryDir() + QStringLiteral("/bin/VizoroRaroze");
}

quint16 freeTcpPort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

quint16 freeUdpPort()
{
    QUdpSocket socket;
    return socket.bind(QHostAddress(QHostAddress::LocalHost), 0) ? socket.localPort() : 0;
}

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
    return httpExchange(port, "GET /VizoroRaroze/ServiceStatus HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Connection: close\r\n\r\n");
}

QByteArray sayText(quint16 port, const QByteArray& text)
{
    const QByteArray body = "{\"text\": \"" + text + "\"}";
    return httpExchange(port, "POST /VizoroRaroze/sayText HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

// The service on free loopback ports, with audio into a file; stderr kept in a file.
class RunningService
{
public:
    RunningService()
    {
        mServicePort = freeTcpPort();
        const QString alsaConfig = mDir.filePath(QStringLiteral("alsa.conf"));
        writeAlsaConfig(alsaConfig);
        const QStringList settings = {
            QStringLiteral("framework/service_port=%1").arg(mServicePort),
            QStringLiteral("framework/data_publish_port=%1").arg(freeUdpPort()),
            QStringLiteral("framework/data_publish_low_frequency_port=%1").arg(freeUdpPort()),
            QStringLiteral("framework/data_listen_port=%1").arg(freeUdpPort()),
            QStringLiteral("framework/data_listen_low_frequency_port=%1").arg(freeUdpPort()),
            QStringLiteral("framework/alsa_config=%1").arg(alsaConfig),
            QStringLiteral("nuance/voice_engine_install_path=%1/voices").arg(sourceDir()),
        };
        QStringList arguments;
        for (const QString& setting : settings)
            arguments << QStringLiteral("--set") << setting;
        mProcess.setStandardErrorFile(stderrPath());
        mProcess.setStandardOutputFile(QProcess::nullDevice());
        mProcess.start(programPath(), arguments);
    }

    ~RunningService()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(10000);
        }
    }

    bool started() { return mProcess.waitForStarted(10000); }
    quint16 servicePort() const { return mServicePort; }

    // Waits until the service answers, the way a peer would find out that it is up.
    bool waitUntilServing()
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && mProcess.state() == QProcess::Running) {
            if (serviceStatus(mServicePort).startsWith("HTTP/1.1 200"))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // Asks it to stop as the platform does, and waits for the end.
    bool stop()
    {
        mProcess.terminate();
        return mProcess.waitForFinished(60000);
    }

    QString errorOutput() const
    {
        QFile file(stderrPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString stderrPath() const { return mDir.filePath(QStringLiteral("stderr.log")); }

    void writeAlsaConfig(const QString& path) const
    {
        QFile in(sourceDir() + QStringLiteral("/config/alsa-file.conf.in"));
        QFile out(path);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return;
        out.write(in.readAll().replace("@OUT@", mDir.filePath(QStringLiteral("announcement.wav")).toUtf8()));
    }

    QTemporaryDir mDir;
    QProcess mProcess;
    quint16 mServicePort = 0;
};

TEST(ServiceAudit, ExecutableExportsTheAuditedFunctions)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), programPath()});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0);
    const QByteArray symbols = nm.readAllStandardOutput();
    for (const char* name :
         {"_ZN6QTimer5startEi", "_ZN6QTimer5startEv", "_ZN6QTimer4stopEv",
          "_ZN7QObject7connectEPKS_PKcS1_S3_N2Qt14ConnectionTypeE", "_ZN7QObject10disconnectEPKS_PKcS1_S3_",
          "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS7_"
          "S7_S7_S7_S7_S7_S7_S7_S7_"}) {
        EXPECT_TRUE(symbols.contains(QByteArray(" T ") + name + '\n')) << name;
    }
}

TEST(ServiceAudit, StartUpRequestAndShutdownMakeNoAuditReport)
{
    RunningService service;
    ASSERT_TRUE(service.started());
    const bool serving = service.waitUntilServing();
    EXPECT_TRUE(serving) << qPrintable(service.errorOutput());
    // Whatever the answer, the request's road through the process is audited too.
    EXPECT_TRUE(sayText(service.servicePort(), "Turn left").startsWith("HTTP/1.1 "));
    EXPECT_TRUE(service.stop());
    const QString output = service.errorOutput();
    EXPECT_FALSE(output.contains(QLatin1String("ASSERT"))) << qPrintable(output);
}

} // namespace
