#pragma once

#include "HelmUtilsExport.h"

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
//   --help            the usage and every setting (SettingsRegistry)
//   --version         the application's name and version
//   --print-config    every setting at its value as an annotated INI file
// Reads are safe from any thread.
class HELM_UTILS_EXPORT RuntimeEnv
{
public:
    // What a command line asks for besides the settings it sets.
    enum class Request { Run, Help, Version, PrintConfiguration };

    static RuntimeEnv* instance();

    // On a bad option or an unreadable file: one line and the usage on stderr, exit(2).
    // --help, --version and --print-config print their text on stdout and exit with 0.
    // Otherwise each stored key that no setting knows gets one "WARN" line.
    void setFromArgs(int argc, char** argv);

    // The same without leaving the process: false and `error` set on a bad command line.
    bool parseArgs(const QStringList& args, QString* error, Request* request);
    // `helpRequested` is set when --help was given.
    bool parseArgs(const QStringList& args, QString* error, bool* helpRequested = nullptr);

    // The keys the config file and --set store, whether a setting knows them or not.
    QStringList storedKeys() const;
    // One "WARN" line for each stored key that no setting knows.
    void warnAboutUnknownKeys() const;
    // Every setting at its value (stored, else default), as an annotated INI file.
    QString configurationText() const;

    // The stored value of `key`, or an invalid QVariant when none is stored.
    QVariant value(const QString& key) const;

    // Forgets every setting (tests).
    void clear();
    void setOverride(const QString& key, const QString& value);

    static QString usage(const QString& program);
    static QString helpText(const QString& program);
    static QString versionText(const QString& program);

private:
    RuntimeEnv();
    ~RuntimeEnv();

    mutable std::mutex mMutex;
    std::unique_ptr<QSettings> mFile;
    QHash<QString, QString> mOverrides;
};
