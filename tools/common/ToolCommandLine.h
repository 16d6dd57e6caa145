#pragma once

#include <QCommandLineParser>
#include <QString>

// The command line of a Qt tool, by the rules every VizoroRaroze program follows:
// -h/--help prints the usage on stdout, --version prints "NAME VERSION", and a bad command
// line prints "NAME: reason" and the one-line usage on stderr and ends with status 2.
// The tool adds its options and positional arguments to parser() before parse().
class ToolCommandLine
{
public:
    // `synopsis` is what follows the name on the usage line.
    ToolCommandLine(const QString& name, const QString& synopsis, const QString& description);

    QCommandLineParser& parser() { return mParser; }

    // -1 when the tool carries on; otherwise the status to exit with (help, version or a
    // bad command line, already reported).
    int parse(const QStringList& arguments);

    // Reports a bad command line found after parse(); returns 2.
    int fail(const QString& reason) const;

    QString usageLine() const;
    QString helpText() const;

private:
    QString mName;
    QString mSynopsis;
    QString mDescription;
    QCommandLineParser mParser;
    QCommandLineOption mHelp;
    QCommandLineOption mVersion;
};
