#pragma once

#include "HelmUtilsExport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <vector>

// Every setting the process knows: its key ("section/name"), its default as text and a
// one-line meaning. Each ConfigIntValue and ConfigStringValue enters itself when it is
// constructed, so the list is complete once the static objects exist (before main).
// Any thread.
class HELM_UTILS_EXPORT SettingsRegistry
{
public:
    struct Setting
    {
        QString key;
        QString defaultText;
        QString meaning;
    };

    static SettingsRegistry* instance();

    // A key entered twice (a setting read in two places) keeps its first entry; a later
    // entry only fills in a meaning the first one lacked.
    void add(const QString& key, const QString& defaultText, const QString& meaning);

    bool contains(const QString& key) const;
    // Sorted by key, which groups them by section.
    std::vector<Setting> settings() const;
    // The keys of `keys` that no setting knows, in the order given.
    QStringList unknown(const QStringList& keys) const;

    // Every setting grouped by section: "[section]", then "  name = default" and its meaning.
    QString helpText() const;
    // An INI file with every setting at the value `valueOf(key, default text)` gives it,
    // each under a comment with its meaning and default.
    using ValueOf = std::function<QString(const QString& key, const QString& defaultText)>;
    QString exampleConfiguration(const ValueOf& valueOf) const;

private:
    SettingsRegistry() = default;

    // The settings under one "[section]" line per section, each written by `entry`.
    QString bySection(const std::function<QString(const Setting&)>& entry) const;
    static QString sectionOf(const QString& key);
    static QString nameOf(const QString& key);

    mutable std::mutex mMutex;
    std::vector<Setting> mSettings;
};
