#include "VoiceService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <csignal>

VoiceService::VoiceService(const QString& extraIni, const QString& initialValues)
{
    const QString values = mDir.filePath(QStringLiteral("initial.ini"));
    QFile valuesFile(values);
    if (valuesFile.open(QIODevice::WriteOnly))
        valuesFile.write(initialValues.toUtf8());
    const QString ini = QStringLiteral("[framework]\nservice_address=127.0.0.1\nservice_port=0\n"
                                       "data_publish_port=9\ndata_publish_low_frequency_port=9\n"
                                       "data_listen_port=0\ndata_listen_low_frequency_port=0\n"
                                       "initial_values=%1\n")
                            .arg(values) +
        extraIni;
    QFile file(mDir.filePath(QStringLiteral("service.ini")));
    if (file.open(QIODevice::WriteOnly))
        file.write(ini.toUtf8());
    mProcess.setProgram(QString::fromLocal8Bit(qgetenv("VIZORO_EXECUTABLE")));
    mProcess.setArguments({QStringLiteral("--config"), file.fileName()});
}

VoiceService::~VoiceService()
{
    if (isRunning()) {
        mProcess.kill();
        mProcess.waitForFinished(30000);
    }
}

bool VoiceService::start()
{
    mProcess.start();
    if (!mProcess.waitForStarted(30000))
        return false;
    static const QRegularExpression listening(QStringLiteral("listening on [0-9.]+:(\\d+)"));
    return waitForLog([&](const QStringList& lines) {
        for (const QString& line : lines) {
            const auto match = listening.match(line);
            if (match.hasMatch())
                mPort = match.captured(1).toInt();
        }
        return mPort > 0;
    });
}

QStringList VoiceService::log()
{
    mPartial += mProcess.readAllStandardError();
    int newline;
    while ((newline = mPartial.indexOf('\n')) >= 0) {
        QString line = QString::fromUtf8(mPartial.left(newline));
        mPartial.remove(0, newline + 1);
        const int space = line.indexOf(QLatin1Char(' '));
        if (space > 0 && line.at(0).isDigit())
            line = line.mid(space + 1);
        mLines << line;
    }
    return mLines;
}

bool VoiceService::waitForLog(const std::function<bool(const QStringList&)>& done, int from, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done(log().mid(from))) {
        if (clock.elapsed() > timeoutMs || mProcess.state() != QProcess::Running)
            return done(log().mid(from));
        mProcess.waitForReadyRead(50);
    }
    return true;
}

int VoiceService::waitForExit(int timeoutMs)
{
    if (isRunning() && !mProcess.waitForFinished(timeoutMs))
        return -1;
    log();
    return mProcess.exitStatus() == QProcess::NormalExit ? mProcess.exitCode() : -1;
}

int VoiceService::terminate()
{
    if (isRunning() && mProcess.processId() > 0)
        ::kill(static_cast<pid_t>(mProcess.processId()), SIGTERM);
    return waitForExit();
}
