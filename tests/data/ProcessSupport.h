#pragma once

#include "DataMessageCodec.h"
#include "ServiceDataListener.h"
#include "TestApplication.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <functional>

// Helpers of the end-to-end tests: the service (or the data harness) on free loopback
// ports, and the test's own sockets on the ports it publishes to.

inline QString binaryPath(const QString& name)
{
    return qEnvironmentVariable("VIZORO_BINARY_DIR") + QStringLiteral("/bin/") + name;
}

inline quint16 freeTcpPort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

inline quint16 freeUdpPort()
{
    QUdpSocket socket;
    return socket.bind(QHostAddress(QHostAddress::LocalHost), 0) ? socket.localPort() : 0;
}

// Waits for `condition`, keeping the test's event loop turning; false after the deadline.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    return spinUntil(condition, timeoutMs);
}

struct ReceivedDatagram
{
    QByteArray bytes;
    long long time; // ms of the monotonic clock, as the processes under test use it
    QHostAddress sender;
    quint16 senderPort;
};

// A UDP port of the test's own, receiving what the process publishes there.
class PublishedPort
{
public:
    PublishedPort()
    {
        mSocket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&mSocket, &QUdpSocket::readyRead, [this] {
            while (mSocket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = mSocket.receiveDatagram();
                received.append({datagram.data(), ServiceDataListener::monotonicNow(), datagram.senderAddress(),
                                 quint16(datagram.senderPort())});
            }
        });
    }
    quint16 port() const { return mSocket.localPort(); }

    // The decoded messages of every datagram so far, with their receive times.
    QVector<QPair<DataMessage, long long>> messages(quint32 number) const
    {
        QVector<QPair<DataMessage, long long>> found;
        for (const ReceivedDatagram& datagram : received) {
            QVector<DataMessage> decoded;
            DataMessageCodec::decode(datagram.bytes, &decoded);
            for (const DataMessage& message : decoded) {
                if (message.number == number)
                    found.append({message, datagram.time});
            }
        }
        return found;
    }

    QVector<ReceivedDatagram> received;

private:
    QUdpSocket mSocket;
};

// The service, or the harness built from its objects, on free loopback ports publishing to
// two ports of the test; stderr kept in a file.
class RunningProcess
{
public:
    RunningProcess(const QString& program, const QStringList& settings)
        : mServicePort(freeTcpPort())
        , mListenPort(freeUdpPort())
        , mListenLowFrequencyPort(freeUdpPort())
    {
        QStringList arguments;
        const QStringList all = QStringList{
            QStringLiteral("framework/service_port=%1").arg(mServicePort),
            QStringLiteral("framework/data_publish_port=%1").arg(published.port()),
            QStringLiteral("framework/data_publish_low_frequency_port=%1").arg(publishedLowFrequency.port()),
            QStringLiteral("framework/data_listen_port=%1").arg(mListenPort),
            QStringLiteral("framework/data_listen_low_frequency_port=%1").arg(mListenLowFrequencyPort),
            // No voice data: the published language list stays unset.
            QStringLiteral("nuance/voice_engine_install_path=%1").arg(mDir.filePath(QStringLiteral("no-voices"))),
        } + settings;
        for (const QString& setting : all)
            arguments << QStringLiteral("--set") << setting;
        mProcess.setStandardErrorFile(mDir.filePath(QStringLiteral("stderr.log")));
        mProcess.start(binaryPath(program), arguments);
        mProcess.waitForStarted(10000);
    }

    ~RunningProcess()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.write("quit\n");
            mProcess.terminate();
            if (!mProcess.waitForFinished(20000))
                mProcess.kill();
            mProcess.waitForFinished(5000);
        }
    }

    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = mDir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return path;
    }

    bool running() const { return mProcess.state() == QProcess::Running; }
    quint16 listenPort() const { return mListenPort; }
    quint16 servicePort() const { return mServicePort; }

    QStringList errorLines() const
    {
        QFile file(mDir.filePath(QStringLiteral("stderr.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Without the time stamp, as the logger's format has it.
            const int space = line.indexOf(' ');
            if (space > 0)
                lines.append(QString::fromUtf8(line.mid(space + 1)));
        }
        return lines;
    }
    int countLines(const QString& line) const { return errorLines().count(line); }

    // The harness's command reader.
    void command(const QByteArray& line) { mProcess.write(line + '\n'); }
    // Waits for an output line starting with `prefix` and returns it.
    QString waitForOutput(const QString& prefix, int timeoutMs = 20000)
    {
        QString found;
        waitFor(
            [&] {
                mOutput += QString::fromUtf8(mProcess.readAllStandardOutput());
                for (const QString& line : mOutput.split(QLatin1Char('\n'))) {
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        if (!found.isEmpty())
            mOutput.remove(0, mOutput.indexOf(found) + found.size());
        return found;
    }

    // Sends `datagram` to the listen port until `effect` holds: the receiver is set up
    // asynchronously after start-up.
    bool sendUntil(const QByteArray& datagram, const std::function<bool()>& effect)
    {
        QUdpSocket socket;
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            socket.writeDatagram(datagram, QHostAddress::LocalHost, mListenPort);
            if (waitFor(effect, 300))
                return true;
        }
        return false;
    }

    PublishedPort published;
    PublishedPort publishedLowFrequency;

private:
    QTemporaryDir mDir;
    QProcess mProcess;
    quint16 mServicePort;
    quint16 mListenPort;
    quint16 mListenLowFrequencyPort;
    QString mOutput;
};
