#include "RuntimeEnv.h"

#include "LogLevel.h"
#include "Logger.h"
#include "SettingsRegistry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>
#include <cstdlib>

RuntimeEnv::RuntimeEnv() = default;
RuntimeEnv::~RuntimeEnv() = default;

RuntimeEnv* RuntimeEnv::instance()
{
    static RuntimeEnv env;
    return &env;
}

QString RuntimeEnv::usage(const QString& program)
{
    return QStringLiteral("usage: %1 [--config FILE] [--set KEY=VALUE]... [--help] [--version] [--print-config]\n"
                          "  --config FILE     read settings from the INI file FILE\n"
                          "  --set KEY=VALUE   set one setting (section/name), overriding the file\n"
                          "  --help            show this text and every setting\n"
                          "  --version         show the version\n"
                          "  --print-config    print every setting at its value as an annotated INI file\n")
        .arg(program);
}

QString RuntimeEnv::helpText(const QString& program)
{
    return usage(program) + QStringLiteral("\nSettings (section/name = default):\n\n")
        + SettingsRegistry::instance()->helpText();
}

QString RuntimeEnv::versionText(const QString& program)
{
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("%1 %2\n").arg(program, version.isEmpty() ? QStringLiteral("(unknown version)") : version);
}

QString RuntimeEnv::configurationText() const
{
    return QStringLiteral("; Every setting at its value; a line's comment gives its meaning and its default.\n"
                          "; A setting left out takes its default.\n\n")
        + SettingsRegistry::instance()->exampleConfiguration([this](const QString& key, const QString& defaultText) {
              const QVariant stored = value(key);
              return stored.isValid() ? stored.toString() : defaultText;
          });
}

QStringList RuntimeEnv::storedKeys() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    QStringList keys = mFile ? mFile->allKeys() : QStringList();
    for (auto it = mOverrides.constBegin(); it != mOverrides.constEnd(); ++it) {
        if (!keys.contains(it.key()))
            keys << it.key();
    }
    return keys;
}

void RuntimeEnv::warnAboutUnknownKeys() const
{
    // A typo or two are named; a file full of foreign keys must not flood the log.
    constexpr int kNamed = 5;
    const QStringList unknown = SettingsRegistry::instance()->unknown(storedKeys());
    for (const QString& key : unknown.mid(0, kNamed))
        Logger::log(nullptr, QStringLiteral("unknown setting '%1' is ignored (see --help for the settings)").arg(key),
                    LogLevel::Warn);
    if (unknown.size() > kNamed)
        Logger::log(nullptr, QStringLiteral("%1 more unknown settings are ignored").arg(unknown.size() - kNamed),
                    LogLevel::Warn);
}

void RuntimeEnv::setFromArgs(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString program = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()
                                     : QStringLiteral("program");

    QString error;
    Request request = Request::Run;
    if (!parseArgs(args, &error, &request)) {
        // The reason and the usage line; --help has the rest.
        std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(program), qPrintable(error),
                     qPrintable(usage(program).section(QLatin1Char('\n'), 0, 0)));
        std::exit(2);
    }
    switch (request) {
    case Request::Help:
        std::fputs(helpText(program).toUtf8().constData(), stdout);
        std::exit(0);
    case Request::Version:
        std::fputs(versionText(program).toUtf8().constData(), stdout);
        std::exit(0);
    case Request::PrintConfiguration:
        std::fputs(configurationText().toUtf8().constData(), stdout);
        std::exit(0);
    case Request::Run:
        break;
    }
    warnAboutUnknownKeys();
}

bool RuntimeEnv::parseArgs(const QStringList& args, QString* error, bool* helpRequested)
{
    Request request = Request::Run;
    if (!parseArgs(args, error, &request))
        return false;
    if (helpRequested)
        *helpRequested = request == Request::Help;
    return true;
}

bool RuntimeEnv::parseArgs(const QStringList& args, QString* error, Request* request)
{
    std::unique_ptr<QSettings> file;
    QHash<QString, QString> overrides;
    Request requested = Request::Run;

    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            requested = Request::Help;
        } else if (arg == QLatin1String("--version")) {
            requested = requested == Request::Help ? requested : Request::Version;
        } else if (arg == QLatin1String("--print-config")) {
            requested = requested == Request::Run ? Request::PrintConfiguration : requested;
        } else if (arg == QLatin1String("--config")) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("--config needs a file name");
                return false;
            }
            const QString path = args.at(++i);
            const QFileInfo info(path);
            if (!info.isFile() || !info.isReadable()) {
                *error = QStringLiteral("cannot read config file '%1'").arg(path);
                return false;
            }
            file = std::make_unique<QSettings>(path, QSettings::IniFormat);
            if (file->status() != QSettings::NoError) {
                *error = QStringLiteral("config file '%1' is not a valid INI file").arg(path);
                return false;
            }
        } else if (arg == QLatin1String("--set")) {
            const QString pair = i + 1 < args.size() ? args.at(++i) : QString();
            const int eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0) {
                *error = QStringLiteral("--set needs KEY=VALUE, got '%1'").arg(pair);
                return false;
            }
            overrides.insert(pair.left(eq), pair.mid(eq + 1));
        } else {
            *error = QStringLiteral("unknown option '%1'").arg(arg);
            return false;
        }
    }

    std::lock_guard<std::mutex> lock(mMutex);
    mFile = std::move(file);
    mOverrides = std::move(overrides);
    if (request)
        *request = requested;
    return true;
}

QVariant RuntimeEnv::value(const QString& key) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mOverrides.constFind(key);
    if (found != mOverrides.constEnd())
        return *found;
    if (mFile && mFile->contains(key)) {
        // QSettings splits an unquoted INI value at commas; a setting is one text.
        const QVariant stored = mFile->value(key);
        if (stored.userType() == QMetaType::QStringList)
            return stored.toStringList().join(QLatin1Char(','));
        return stored;
    }
    return QVariant();
}

void RuntimeEnv::clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFile.reset();
    mOverrides.clear();
}

void RuntimeEnv::setOverride(const QString& key, const QString& value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mOverrides.insert(key, value);
}
