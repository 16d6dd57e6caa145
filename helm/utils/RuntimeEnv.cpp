#include "RuntimeEnv.h"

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
    return QStringLiteral("usage: %1 [--config FILE] [--set KEY=VALUE]... [--help]\n"
                          "  --config FILE     read settings from the INI file FILE\n"
                          "  --set KEY=VALUE   set one setting (section/name), overriding the file\n"
                          "  --help            show this text\n")
        .arg(program);
}

void RuntimeEnv::setFromArgs(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString program = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : QStringLiteral("program");

    QString error;
    bool help = false;
    if (!parseArgs(args, &error, &help)) {
        std::fprintf(stderr, "%s: %s\n%s", qPrintable(program), qPrintable(error), qPrintable(usage(program)));
        std::exit(2);
    }
    if (help) {
        std::fputs(qPrintable(usage(program)), stdout);
        std::exit(0);
    }
}

bool RuntimeEnv::parseArgs(const QStringList& args, QString* error, bool* helpRequested)
{
    std::unique_ptr<QSettings> file;
    QHash<QString, QString> overrides;
    bool help = false;

    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            help = true;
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
    if (helpRequested)
        *helpRequested = help;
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
