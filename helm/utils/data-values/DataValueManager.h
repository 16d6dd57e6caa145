#pragma once

#include "HelmUtilsExport.h"

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

class DataValue;

// Knows every data value of the process by name. Data values register themselves when
// they are constructed (before main) and leave when destroyed, so the manager itself is
// never destroyed. Safe from any thread.
class HELM_UTILS_EXPORT DataValueManager
{
public:
    static DataValueManager* instance();

    void registerValue(DataValue* value);
    void unregisterValue(DataValue* value);

    DataValue* find(const QString& name) const;
    QList<DataValue*> values() const;

    // Reads the INI file named by "framework/initial_values" (NAME=value lines) and writes
    // each value as setValue(QVariant(text)) would, leaving the changes pending until
    // processPendingChanges(). Unknown names and an unreadable file are logged ("WARN").
    // Returns the number of values written.
    int loadInitialValues();
    int loadInitialValues(const QString& fileName);

    // Commits and announces every pending change.
    void processPendingChanges();

private:
    DataValueManager() = default;
    ~DataValueManager() = default;

    mutable std::mutex mMutex;
    QHash<QString, DataValue*> mByName;
    QList<DataValue*> mOrdered;
};
