#pragma once

#include "HelmUtilsExport.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>

// The process's state for supervisors, as the framework's GET /health serves it: named
// fields the program sets from wherever it learns them, read as one JSON object. A name
// with '/' nests ("engine/session_open" is "session_open" in the object "engine").
//
// A problem is a named reason for "degraded"; the report's "status" is "ok" while none is
// raised. Fields and problems may also be sources: functions read when the report is made,
// on the reader's thread, so they must be quick and never wait for the main thread.
//
// Any thread; nothing here waits for anything but its own short lock.
class HELM_UTILS_EXPORT HealthRegistry
{
public:
    using Source = std::function<QJsonValue()>;
    using Check = std::function<bool()>;

    static HealthRegistry* instance();

    void set(const QString& name, const QJsonValue& value);
    void setSource(const QString& name, Source source);
    void removeSource(const QString& name);

    void raise(const QString& problem, bool raised = true);
    void setCheck(const QString& problem, Check check);
    void removeCheck(const QString& problem);

    QJsonValue value(const QString& name) const;
    // The problems raised now, in name order (the report's "problems"); quick: no fields or
    // sources are read.
    QStringList problems() const;
    // {"status": "ok"|"degraded", "problems": [...], "uptime_s": <s>, <fields>...}
    QJsonObject report() const;

    // Called by stateChanged(); the program's status line listens here, so the framework's
    // own sources (the data listeners) can say "look again" without knowing who shows it.
    void setChangeListener(std::function<void()> listener);
    // A source or check may read differently now. Any thread; the listener runs on it.
    void stateChanged() const;

    // Forgets every field, problem and source (tests).
    void clear();

private:
    HealthRegistry() = default;

    static qint64 uptimeMs();
    static void insert(QJsonObject& root, const QString& name, const QJsonValue& value);
    // One entry of one of the tables below, under the lock.
    template <typename T>
    void store(std::map<QString, T>& entries, const QString& key, T entry);
    template <typename T>
    void forget(std::map<QString, T>& entries, const QString& key);
    // `values` (read under the lock) with each of `functions` called into it.
    template <typename T>
    std::map<QString, T> current(const std::map<QString, T>& values,
                                 const std::map<QString, std::function<T()>>& functions) const;

    mutable std::mutex mMutex;
    std::map<QString, QJsonValue> mFields;
    std::map<QString, Source> mSources;
    std::map<QString, bool> mProblems;
    std::map<QString, Check> mChecks;
    std::function<void()> mChangeListener;
};
