#include "ToolCommandLine.h"

#include <cstdio>

#ifndef VIZORO_VERSION
#define VIZORO_VERSION "(unknown version)"
#endif

ToolCommandLine::ToolCommandLine(const QString& name, const QString& synopsis, const QString& description)
    : mName(name)
    , mSynopsis(synopsis)
    , mDescription(description)
    , mHelp(QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this text and exit."))
    , mVersion(QStringLiteral("version"), QStringLiteral("Show the version and exit."))
{
    mParser.addOption(mHelp);
    mParser.addOption(mVersion);
}

QString ToolCommandLine::usageLine() const
{
    return QStringLiteral("usage: %1 %2").arg(mName, mSynopsis);
}

// Qt's own help names the program by the path it was started with; only its list of
// options is taken.
QString ToolCommandLine::helpText() const
{
    const QString qtHelp = mParser.helpText();
    const int options = qtHelp.indexOf(QStringLiteral("Options:"));
    return usageLine() + QStringLiteral("\n") + mDescription + QStringLiteral("\n\n")
        + (options < 0 ? QString() : qtHelp.mid(options));
}

int ToolCommandLine::parse(const QStringList& arguments)
{
    if (!mParser.parse(arguments)) {
        // Qt names an unknown option without its dashes: the family quotes it as given.
        const QStringList unknown = mParser.unknownOptionNames();
        for (const QString& argument : arguments.mid(1)) {
            if (!unknown.isEmpty() && argument.startsWith(QLatin1Char('-'))
                && argument.section(QLatin1Char('='), 0, 0).endsWith(QLatin1Char('-') + unknown.first()))
                return fail(QStringLiteral("unknown option '%1'").arg(argument));
        }
        // "Missing value after '--x'." as the family writes it: "missing value after '--x'".
        QString reason = mParser.errorText();
        if (!reason.isEmpty())
            reason[0] = reason[0].toLower();
        if (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        return fail(reason);
    }
    if (mParser.isSet(mHelp)) {
        std::fputs(qPrintable(helpText()), stdout);
        return 0;
    }
    if (mParser.isSet(mVersion)) {
        std::printf("%s %s\n", qPrintable(mName), VIZORO_VERSION);
        return 0;
    }
    return -1;
}

int ToolCommandLine::fail(const QString& reason) const
{
    std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(mName), qPrintable(reason), qPrintable(usageLine()));
    return 2;
}
