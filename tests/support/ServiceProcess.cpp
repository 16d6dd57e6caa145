#include "ServiceProcess.h"

#include "TestApplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

QString ServiceProcess::executable()
{
    return programPath("VIZORO_EXECUTABLE", QStringLiteral("VizoroRaroze"));
}

QString ServiceProcess::programPath(const char* environmentVariable, const QString& name)
{
    const QString configured = QString::fromLocal8Bit(qgetenv(environmentVariable));
    if (!configured.isEmpty())
        return configured;
    // Run by hand: the programs are built next to the test.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QLatin1Char('/') + name;
}

ServiceProcess::ServiceProcess(const QString& extraIni, const QString& initialValues, Speech speech)
{
    QString ini;
    QString alsaConfig;
    if (speech == Speech::ToWavFile) {
        // The shipped template, writing into this process's own folder.
        const QString sourceDir = QString::fromLocal8Bit(qgetenv("VIZORO_SOURCE_DIR"));
        QFile alsaTemplate(sourceDir + QStringLiteral("/config/alsa-file.conf.in"));
        QFile alsa(mDir.filePath(QStringLiteral("alsa.conf")));
        if (alsaTemplate.open(QIODevice::ReadOnly) && alsa.open(QIODevice::WriteOnly))
            alsa.write(alsaTemplate.readAll().replace("@OUT@", mDir.filePath(QStringLiteral("speech.wav")).toUtf8()));
        alsaConfig = alsa.fileName();
        ini += QStringLiteral("[nuance]\nvoice_engine_install_path=%1/voices\n").arg(sourceDir);
    } else if (speech == Speech::None) {
        ini +=
            QStringLiteral("[nuance]\nvoice_engine_install_path=%1\n").arg(mDir.filePath(QStringLiteral("no-voices")));
    }
    ini += QStringLiteral("[framework]\nservice_address=127.0.0.1\nservice_port=0\n"
                          "data_publish_port=9\ndata_publish_low_frequency_port=9\n"
                          "data_listen_port=0\ndata_listen_low_frequency_port=0\n");
    if (!alsaConfig.isEmpty())
        ini += QStringLiteral("alsa_config=%1\n").arg(alsaConfig);
    if (!initialValues.isEmpty()) {
        const QString path = mDir.filePath(QStringLiteral("initial.ini"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(initialValues.toUtf8());
        ini += QStringLiteral("initial_values=%1\n").arg(path);
    }
    ini += extraIni;
    QFile file(mDir.filePath(QStringLiteral("service.ini")));
    if (file.open(QIODevice::WriteOnly))
        file.write(ini.toUtf8());
    mProcess.setProgram(executable());
    mArguments = QStringList{QStringLiteral("--config"), file.fileName()};
    mProcess.setProcessChannelMode(QProcess::SeparateChannels);
}

void ServiceProcess::setProgram(const QString& path)
{
    mProcess.setProgram(path);
}

void ServiceProcess::set(const QStringList& settings)
{
    for (const QString& setting : settings)
        mArguments << QStringLiteral("--set") << setting;
}

void ServiceProcess::publishTo(quint16 port, quint16 lowFrequencyPort)
{
    set({QStringLiteral("framework/data_publish_port=%1").arg(port),
         QStringLiteral("framework/data_publish_low_frequency_port=%1").arg(lowFrequencyPort)});
}

ServiceProcess::~ServiceProcess()
{
    if (isRunning()) {
        mProcess.kill();
        mProcess.waitForFinished(30000);
    }
}

void ServiceProcess::wrapIn(const QStringList& command)
{
    mWrapper = command;
}

bool ServiceProcess::start()
{
    if (mWrapper.isEmpty()) {
        mProcess.setArguments(mArguments);
    } else {
        mProcess.setArguments(mWrapper.mid(1) + QStringList(mProcess.program()) + mArguments);
        mProcess.setProgram(mWrapper.first());
    }
    mProcess.start();
    if (!mProcess.waitForStarted(30000))
        return false;
    return waitForLog([&](const QStringList& lines) {
        mPorts.read(lines);
        return mPorts.complete();
    });
}

int ServiceProcess::threadCount() const
{
    return QDir(QStringLiteral("/proc/%1/task").arg(processId())).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

int ServiceProcess::descriptorCount() const
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(processId()))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
        .size();
}

QStringList ServiceProcess::log()
{
    mPartial += mProcess.readAllStandardError();
    int newline;
    while ((newline = mPartial.indexOf('\n')) >= 0) {
        QString line = QString::fromUtf8(mPartial.left(newline));
        mPartial.remove(0, newline + 1);
        // Drop the time stamp: "2026-01-01T00:00:00.000 LEVEL ..."
        const int space = line.indexOf(QLatin1Char(' '));
        if (space > 0 && line.at(0).isDigit())
            line = line.mid(space + 1);
        mLines << line;
    }
    return mLines;
}

bool ServiceProcess::waitForLog(const std::function<bool(const QStringList&)>& done, int from, int timeoutMs)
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

int ServiceProcess::waitForExit(int timeoutMs)
{
    if (isRunning() && !mProcess.waitForFinished(timeoutMs))
        return -1;
    log();
    return mProcess.exitStatus() == QProcess::NormalExit ? mProcess.exitCode() : -1;
}

int ServiceProcess::terminate(int signalNumber)
{
    if (isRunning() && mProcess.processId() > 0)
        ::kill(static_cast<pid_t>(mProcess.processId()), signalNumber);
    return waitForExit();
}

void ServiceProcess::command(const QByteArray& line)
{
    mProcess.write(line + '\n');
}

QString ServiceProcess::waitForOutput(const QString& prefix, int timeoutMs)
{
    QString found;
    spinUntil(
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
