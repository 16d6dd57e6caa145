#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>

class QSettings;

// The process's settings, taken from the command line:
//   --config FILE     INI file read with QSettings ("section/name" is name in [section])
//   --set KEY=VALUE   repeatable, wins over the file
//   --help
// Reads are safe from any thread.
class RuntimeEnv
{
public:
    static RuntimeEnv* instance();

    // On a bad option or an unreadable file: one line and the usage on stderr, exit(2).
    // --help prints the usage and exits with 0.
    void setFromArgs(int argc, char** argv);

    // The same without leaving the process: false and `error` set on a bad command line.
    // `helpRequested` is set when --help was given.
    bool parseArgs(const QStringList& args, QString* error, bool* helpRequested = nullptr);

    // The stored value of `key`, or an invalid QVariant when none is stored.
    QVariant value(const QString& key) const;

    // Forgets every setting (tests).
    void clear();
    void setOverride(const QString& key, const QString& value);

    static QString usage(const QString& program);

private:
    RuntimeEnv();
    ~RuntimeEnv();

    mutable std::mutex mMutex;
    std::unique_ptr<QSettings> mFile;
    QHash<QString, QString> mOverrides;
};
