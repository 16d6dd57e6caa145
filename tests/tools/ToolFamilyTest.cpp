// Every program answers -h/--help and --version on stdout with status 0, and a bad
// command line with status 2: "NAME: reason" and the one usage line on stderr, NAME
// without the path it was started by.
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString programPath(const QString& name)
{
    return QString::fromLocal8Bit(qgetenv("VIZORO_PROGRAM_DIR")) + QLatin1Char('/') + name;
}

struct ProgramRun
{
    int status = -1;
    QString out;
    QString err;
};

ProgramRun run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(programPath(program), arguments);
    ProgramRun result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

struct Case
{
    QString program;
    QStringList arguments;
    int status;
    QString firstLine; // a pattern: of stdout for status 0, else of stderr
};

} // namespace

TEST(ToolFamily, HelpVersionAndBadCommandLines)
{
    const QString usage = QStringLiteral("usage: %1 .+");
    const QString version = QStringLiteral("%1 \\d+\\.\\d+");
    std::vector<Case> cases;
    for (const QString& program : {QStringLiteral("VizoroRaroze"), QStringLiteral("vizoro-say"),
                                   QStringLiteral("vizoro-send"), QStringLiteral("vizoro-watch")}) {
        cases.push_back({program, {QStringLiteral("-h")}, 0, usage.arg(program)});
        cases.push_back({program, {QStringLiteral("--help")}, 0, usage.arg(program)});
        cases.push_back({program, {QStringLiteral("--version")}, 0, version.arg(program)});
        cases.push_back(
            {program, {QStringLiteral("--bogus")}, 2, program + QStringLiteral(": unknown option '--bogus'")});
        cases.push_back({program, {QStringLiteral("--port")}, 2, program + QStringLiteral(": .*--port.*")});
    }
    cases.push_back({QStringLiteral("VizoroRaroze"),
                     {QStringLiteral("--set"), QStringLiteral("novalue")},
                     2,
                     QStringLiteral("VizoroRaroze: --set needs KEY=VALUE, got 'novalue'")});
    cases.push_back({QStringLiteral("vizoro-say"),
                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("hi")},
                     2,
                     QStringLiteral("vizoro-say: --port needs a number from 1 to 65535")});
    cases.push_back({QStringLiteral("vizoro-send"), {}, 2, QStringLiteral("vizoro-send: no message given")});
    cases.push_back({QStringLiteral("vizoro-send"),
                     {QStringLiteral("NoSuchMessage")},
                     2,
                     QStringLiteral("vizoro-send: unknown message NoSuchMessage")});
    cases.push_back({QStringLiteral("vizoro-send"),
                     {QStringLiteral("--host"), QStringLiteral("nowhere"), QStringLiteral("GUIOptions")},
                     2,
                     QStringLiteral("vizoro-send: bad address nowhere")});
    cases.push_back({QStringLiteral("vizoro-send"),
                     {QStringLiteral("GUIOptions"), QStringLiteral("GUI_noSuch=1")},
                     2,
                     QStringLiteral("vizoro-send: unknown element GUI_noSuch in GUIOptions")});
    // --address is the old spelling of --host: still taken, and its value still checked.
    cases.push_back({QStringLiteral("vizoro-watch"),
                     {QStringLiteral("--address"), QStringLiteral("nowhere")},
                     2,
                     QStringLiteral("vizoro-watch: bad address nowhere")});
    cases.push_back({QStringLiteral("vizoro-watch"),
                     {QStringLiteral("--count"), QStringLiteral("none")},
                     2,
                     QStringLiteral("vizoro-watch: bad count none: want a number above 0")});
    cases.push_back({QStringLiteral("vizoro-watch"),
                     {QStringLiteral("--timeout"), QStringLiteral("-1")},
                     2,
                     QStringLiteral("vizoro-watch: bad timeout -1: want seconds above 0")});

    for (const Case& c : cases) {
        const QString command = c.program + QLatin1Char(' ') + c.arguments.join(QLatin1Char(' '));
        SCOPED_TRACE(command.toStdString());
        const ProgramRun result = run(c.program, c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err.toStdString();
        const QString& text = c.status == 0 ? result.out : result.err;
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.firstLine)).match(lines[0]).hasMatch())
            << lines[0].toStdString();
        if (c.status == 2) {
            ASSERT_EQ(lines.size(), 2) << text.toStdString();
            EXPECT_TRUE(lines[1].startsWith(QStringLiteral("usage: ") + c.program + QLatin1Char(' ')))
                << lines[1].toStdString();
        }
    }
}

TEST(ToolFamily, HiddenAliasIsNotInTheHelp)
{
    const ProgramRun help = run(QStringLiteral("vizoro-watch"), {QStringLiteral("--help")});
    EXPECT_TRUE(help.out.contains(QStringLiteral("--host <address>"))) << help.out.toStdString();
    EXPECT_FALSE(help.out.contains(QStringLiteral("--address"))) << help.out.toStdString();
}

// The data-message tools never play: ALSA is not even loaded. The service does load it,
// which shows the check sees it.
TEST(ToolFamily, ToolsLoadOnlyWhatTheyUse)
{
    for (const auto& [program, loadsAlsa] : {std::pair<QString, bool>{QStringLiteral("VizoroRaroze"), true},
                                             {QStringLiteral("vizoro-send"), false},
                                             {QStringLiteral("vizoro-watch"), false},
                                             {QStringLiteral("vizoro-say"), false}}) {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {programPath(program)});
        ASSERT_TRUE(ldd.waitForFinished(30000));
        const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
        EXPECT_EQ(libraries.contains(QStringLiteral("libasound")), loadsAlsa) << program.toStdString() << "\n"
                                                                              << libraries.toStdString();
        EXPECT_FALSE(libraries.contains(QStringLiteral("not found"))) << libraries.toStdString();
    }
}
