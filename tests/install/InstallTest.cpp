// `cmake --install` of the build tree, and the installed service at work.
#include "AlsaTestConfig.h"
#include "LoggedPorts.h"
#include "SampleLevel.h"
#include "TestApplication.h"

#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <memory>

namespace {

struct Installed
{
    QTemporaryDir dir;
    QString prefix;  // installed into with --prefix: paths in the files are real
    QString destdir; // installed into with DESTDIR and the default prefix
    QString log;
    bool ok = false;
};

bool runInstall(const QStringList& arguments, const QProcessEnvironment& environment, QString* log)
{
    QProcess cmake;
    cmake.setProcessEnvironment(environment);
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QString::fromLocal8Bit(qgetenv("VIZORO_CMAKE")),
                QStringList({QStringLiteral("--install"), QString::fromLocal8Bit(qgetenv("VIZORO_BINARY_DIR"))})
                    + arguments);
    const bool finished = cmake.waitForFinished(300000);
    *log += QString::fromLocal8Bit(cmake.readAll());
    return finished && cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0;
}

// One installation of each kind for the whole suite.
Installed& installed()
{
    static Installed* tree = [] {
        auto* made = new Installed;
        made->prefix = made->dir.filePath(QStringLiteral("prefix"));
        made->destdir = made->dir.filePath(QStringLiteral("destdir"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DESTDIR"));
        made->ok = runInstall({QStringLiteral("--prefix"), made->prefix}, environment, &made->log);
        environment.insert(QStringLiteral("DESTDIR"), made->destdir);
        made->ok = made->ok
            && runInstall({QStringLiteral("--prefix"), QStringLiteral("/usr/local")}, environment, &made->log);
        return made;
    }();
    return *tree;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Install, TreeUnderThePrefixAndTheDestdir)
{
    Installed& tree = installed();
    ASSERT_TRUE(tree.ok) << tree.log.toStdString();
    for (const QString& root : {tree.prefix, tree.destdir + QStringLiteral("/usr/local")}) {
        SCOPED_TRACE(root.toStdString());
        // The framework's libraries and the engine are private to the program: their own
        // folder, no development links.
        const QString lib = root + QStringLiteral("/lib/vizoro-raroze");
        for (const QString& path :
             {QStringLiteral("bin/VizoroRaroze"), QStringLiteral("bin/vizoro-say"), QStringLiteral("bin/vizoro-send"),
              QStringLiteral("bin/vizoro-watch"), QStringLiteral("libexec/vizoro-raroze/ve-synth")}) {
            EXPECT_TRUE(QFileInfo(root + QLatin1Char('/') + path).isExecutable()) << path.toStdString();
        }
        for (const QString& name : {QStringLiteral("libHelmUtils.so.1"), QStringLiteral("libHelmServiceMgr.so.1")}) {
            const QFileInfo link(lib + QLatin1Char('/') + name);
            EXPECT_TRUE(link.isSymLink()) << name.toStdString();
            EXPECT_TRUE(link.exists()) << name.toStdString(); // and it points at the library
        }
        EXPECT_TRUE(QFileInfo::exists(lib + QStringLiteral("/libve.so")));
        EXPECT_EQ(QDir(lib).entryList({QStringLiteral("libHelm*.so")}, QDir::AllEntries | QDir::System).size(), 0);
        EXPECT_EQ(QDir(root + QStringLiteral("/lib")).entryList(QDir::Files | QDir::System).size(), 0);
        for (const QString& page : {QStringLiteral("man8/VizoroRaroze.8"), QStringLiteral("man1/vizoro-say.1"),
                                    QStringLiteral("man1/vizoro-send.1"), QStringLiteral("man1/vizoro-watch.1"),
                                    QStringLiteral("man5/VizoroRaroze.ini.5")}) {
            EXPECT_TRUE(QFileInfo(root + QStringLiteral("/share/man/") + page).isFile()) << page.toStdString();
        }
        for (const QString& path :
             {QStringLiteral("share/vizoro-raroze/voices/enu/enu.hdr"),
              QStringLiteral("share/vizoro-raroze/voices/enu/ava.dat"),
              QStringLiteral("etc/vizoro-raroze/VizoroRaroze.ini"),
              QStringLiteral("etc/vizoro-raroze/alsa-default.conf"), QStringLiteral("etc/vizoro-raroze/alsa-file.conf"),
              QStringLiteral("etc/vizoro-raroze/initial-values.ini"),
              QStringLiteral("lib/systemd/system/vizoro-raroze.service")}) {
            EXPECT_TRUE(QFileInfo(root + QLatin1Char('/') + path).isFile()) << path.toStdString();
        }
        // No test or benchmark programs.
        EXPECT_EQ(QDir(root + QStringLiteral("/bin")).entryList(QDir::Files).size(), 4);
    }

    // Files naming installed paths name them as installed, not as staged under DESTDIR.
    const QString unit = QString::fromUtf8(
        readAll(tree.destdir + QStringLiteral("/usr/local/lib/systemd/system/vizoro-raroze.service")));
    EXPECT_TRUE(unit.contains(QStringLiteral(
        "\nExecStart=/usr/local/bin/VizoroRaroze --config /usr/local/etc/vizoro-raroze/VizoroRaroze.ini\n")));
    const QString ini = QString::fromUtf8(
        readAll(tree.destdir + QStringLiteral("/usr/local/etc/vizoro-raroze/VizoroRaroze.ini")));
    EXPECT_TRUE(ini.contains(QStringLiteral("\nvoice_engine_install_path=/usr/local/share/vizoro-raroze/voices\n")));
}

// Every setting is listed commented out at its default, so that a file nobody edited
// follows the defaults of the version installed; only what the installed service needs is
// active.
TEST(Install, ConfigurationListsEverySettingAtItsDefault)
{
    Installed& tree = installed();
    ASSERT_TRUE(tree.ok) << tree.log.toStdString();
    const QString path = tree.prefix + QStringLiteral("/etc/vizoro-raroze/VizoroRaroze.ini");
    QProcess help;
    help.start(tree.prefix + QStringLiteral("/bin/VizoroRaroze"), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(60000));
    const QString helpText = QString::fromUtf8(help.readAllStandardOutput());

    // Every "  name = default" line of --help under its [section] is in the file, commented.
    const QString text = QString::fromUtf8(readAll(path));
    QString section;
    int listed = 0;
    const QRegularExpression sectionLine(QStringLiteral("^\\[(\\w+)\\]$"));
    const QRegularExpression settingLine(QStringLiteral("^  (\\w+) = (.*)$"));
    for (const QString& line : helpText.split(QLatin1Char('\n'))) {
        if (const auto match = sectionLine.match(line); match.hasMatch())
            section = match.captured(1);
        const auto match = settingLine.match(line);
        if (!match.hasMatch())
            continue;
        ++listed;
        const QString shownDefault = match.captured(2) == QLatin1String("(empty)") ? QString() : match.captured(2);
        const QString commented = QStringLiteral(";%1=%2\n").arg(match.captured(1), shownDefault);
        const int at = text.indexOf(QLatin1Char('\n') + commented);
        EXPECT_GE(at, 0) << section.toStdString() << "/" << commented.toStdString();
        EXPECT_EQ(text.lastIndexOf(QLatin1Char('['), at), text.indexOf(QStringLiteral("[%1]").arg(section)))
            << commented.toStdString();
    }
    EXPECT_GT(listed, 20);

    const QSettings settings(path, QSettings::IniFormat);
    ASSERT_EQ(settings.status(), QSettings::NoError);
    const QString etc = tree.prefix + QStringLiteral("/etc/vizoro-raroze/");
    EXPECT_EQ(settings.allKeys(),
              QStringList({QStringLiteral("framework/alsa_config"), QStringLiteral("framework/initial_values"),
                           QStringLiteral("nuance/voice_engine_install_path")}));
    EXPECT_EQ(settings.value(QStringLiteral("framework/alsa_config")).toString(),
              etc + QStringLiteral("alsa-default.conf"));
    EXPECT_EQ(settings.value(QStringLiteral("framework/initial_values")).toString(),
              etc + QStringLiteral("initial-values.ini"));
    EXPECT_EQ(settings.value(QStringLiteral("nuance/voice_engine_install_path")).toString(),
              tree.prefix + QStringLiteral("/share/vizoro-raroze/voices"));
}

TEST(Install, ReinstallKeepsAnEditedConfiguration)
{
    Installed& tree = installed();
    ASSERT_TRUE(tree.ok) << tree.log.toStdString();
    const QString etc = tree.prefix + QStringLiteral("/etc/vizoro-raroze/");
    const QByteArray shipped = readAll(etc + QStringLiteral("VizoroRaroze.ini"));
    QFile edited(etc + QStringLiteral("VizoroRaroze.ini"));
    ASSERT_TRUE(edited.open(QIODevice::Append));
    edited.write("[nuance]\noverride_voice=serena\n");
    edited.close();
    const QByteArray mine = readAll(edited.fileName());

    QString log;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DESTDIR"));
    ASSERT_TRUE(runInstall({QStringLiteral("--prefix"), tree.prefix}, environment, &log)) << log.toStdString();
    EXPECT_EQ(readAll(edited.fileName()), mine);
    EXPECT_EQ(readAll(etc + QStringLiteral("VizoroRaroze.ini.new")), shipped);
    // Files left as shipped are simply installed again.
    EXPECT_FALSE(QFileInfo::exists(etc + QStringLiteral("alsa-default.conf.new")));

    // Put back as shipped for the other tests.
    QFile::remove(etc + QStringLiteral("VizoroRaroze.ini.new"));
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write(shipped);
}

TEST(Install, SystemdAcceptsTheUnit)
{
    Installed& tree = installed();
    ASSERT_TRUE(tree.ok) << tree.log.toStdString();
    const QString installedUnit = tree.destdir + QStringLiteral("/usr/local/lib/systemd/system/vizoro-raroze.service");
    QString unit = QString::fromUtf8(readAll(installedUnit));
    for (const QString& line : {QStringLiteral("Type=notify"), QStringLiteral("Restart=on-failure"),
                                QStringLiteral("SupplementaryGroups=audio"), QStringLiteral("WatchdogSec=120s"),
                                QStringLiteral("ProtectSystem=strict"), QStringLiteral("NoNewPrivileges=yes"),
                                QStringLiteral("RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6"),
                                QStringLiteral("DeviceAllow=char-alsa rw")}) {
        EXPECT_TRUE(unit.contains(QLatin1Char('\n') + line + QLatin1Char('\n'))) << line.toStdString();
    }
    // systemd checks that the program exists: the staged copy's paths lead into DESTDIR.
    unit.replace(QStringLiteral("=/usr/local/"), QStringLiteral("=") + tree.destdir + QStringLiteral("/usr/local/"));
    unit.replace(QStringLiteral(" /usr/local/"), QStringLiteral(" ") + tree.destdir + QStringLiteral("/usr/local/"));
    QTemporaryDir dir;
    QFile copy(dir.filePath(QStringLiteral("vizoro-raroze.service")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(unit.toUtf8());
    copy.close();

    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(QStringLiteral("systemd-analyze"),
                 {QStringLiteral("verify"), QStringLiteral("--man=no"), copy.fileName()});
    ASSERT_TRUE(verify.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(verify.readAll());
    EXPECT_EQ(verify.exitCode(), 0) << output.toStdString();
    // It reports unknown or malformed lines without failing: there must be none.
    EXPECT_FALSE(output.contains(QStringLiteral("vizoro-raroze.service"))) << output.toStdString();
}

// The installed program with the installed configuration, only its ports and its ALSA
// channel changed, from a clean environment: no library path, no helper override.
TEST(Install, InstalledServiceSpeaks)
{
    Installed& tree = installed();
    ASSERT_TRUE(tree.ok) << tree.log.toStdString();
    testApplication();
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("speech.raw"));
    const QString alsa = AlsaTestConfig::write(dir.filePath(QStringLiteral("alsa.conf")),
                                               QStringLiteral("app_out_announcement"), output);

    QProcess service;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    service.setProcessEnvironment(environment);
    service.setProcessChannelMode(QProcess::SeparateChannels);
    service.start(tree.prefix + QStringLiteral("/bin/VizoroRaroze"),
                  {QStringLiteral("--config"), tree.prefix + QStringLiteral("/etc/vizoro-raroze/VizoroRaroze.ini"),
                   QStringLiteral("--set"), QStringLiteral("framework/service_port=0"), QStringLiteral("--set"),
                   QStringLiteral("framework/data_listen_port=0"), QStringLiteral("--set"),
                   QStringLiteral("framework/data_listen_low_frequency_port=0"), QStringLiteral("--set"),
                   QStringLiteral("framework/data_publish_port=9"), QStringLiteral("--set"),
                   QStringLiteral("framework/data_publish_low_frequency_port=9"), QStringLiteral("--set"),
                   QStringLiteral("framework/alsa_config=") + alsa});
    ASSERT_TRUE(service.waitForStarted(30000));

    QString log;
    LoggedPorts ports;
    QElapsedTimer clock;
    clock.start();
    while (ports.http() == 0 && clock.elapsed() < 60000 && service.state() == QProcess::Running) {
        service.waitForReadyRead(100);
        log += QString::fromUtf8(service.readAllStandardError());
        QStringList lines = log.split(QLatin1Char('\n'));
        lines.removeLast(); // not yet whole
        ports.read(lines);
    }
    ASSERT_GT(ports.http(), 0) << log.toStdString();

    httplib::Client client("127.0.0.1", ports.http());
    client.set_connection_timeout(30, 0);
    client.set_read_timeout(120, 0);
    const auto answer = client.Post("/VizoroRaroze/sayText", "{\"text\": \"Turn left\"}", "application/json");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);

    ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
    ASSERT_TRUE(service.waitForFinished(60000));
    log += QString::fromUtf8(service.readAllStandardError());
    EXPECT_EQ(service.exitCode(), 0) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("WARN unknown setting"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral(" ERROR "))) << log.toStdString();

    // About a second of speech (22000 samples/s, 16 bit), and not silence.
    const QByteArray samples = readAll(output);
    EXPECT_GT(samples.size(), 44000 * 4 / 10) << log.toStdString();
    EXPECT_LT(samples.size(), 44000 * 6);
    EXPECT_GT(rms(samples), 300.0);
}
