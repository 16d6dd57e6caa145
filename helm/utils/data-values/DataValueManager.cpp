#include "DataValueManager.h"

#include "ConfigStringValue.h"
#include "DataValue.h"
#include "LogLevel.h"
#include "Logger.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

ConfigStringValue
    InitialValuesFile(QStringLiteral("framework/initial_values"), QString(),
                      QStringLiteral("INI file of initial data values (NAME=value lines) applied at start-up"));

} // namespace

DataValueManager* DataValueManager::instance()
{
    // Data values unregister in their destructors at process exit, in any order with
    // respect to other statics: the manager outlives them all.
    static DataValueManager* const manager = new DataValueManager;
    return manager;
}

void DataValueManager::registerValue(DataValue* value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mByName.contains(value->name())) {
        Logger::logAssert("!mByName.contains(value->name())",
                          QStringLiteral("Data value %1 constructed twice").arg(value->name()), __FILE__, __LINE__);
    } else {
        mByName.insert(value->name(), value);
    }
    mOrdered.append(value);
}

void DataValueManager::unregisterValue(DataValue* value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mByName.find(value->name());
    if (it != mByName.end() && it.value() == value)
        mByName.erase(it);
    mOrdered.removeOne(value);
}

DataValue* DataValueManager::find(const QString& name) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mByName.value(name, nullptr);
}

QList<DataValue*> DataValueManager::values() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mOrdered;
}

int DataValueManager::loadInitialValues()
{
    const QString fileName = InitialValuesFile.value();
    if (fileName.isEmpty())
        return 0;
    return loadInitialValues(fileName);
}

int DataValueManager::loadInitialValues(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable()) {
        Logger::log(nullptr, QStringLiteral("Initial values file %1 cannot be read").arg(fileName), LogLevel::Warn);
        return 0;
    }
    QSettings file(fileName, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        Logger::log(nullptr, QStringLiteral("Initial values file %1 is not a valid INI file").arg(fileName),
                    LogLevel::Warn);
        return 0;
    }
    int written = 0;
    const QStringList keys = file.allKeys();
    for (const QString& key : keys) {
        // A value may sit in a group of its own; its name is the last part of the key.
        const QString name = key.section(QLatin1Char('/'), -1);
        DataValue* value = find(name);
        if (!value) {
            Logger::log(nullptr, QStringLiteral("Initial value for unknown data value %1 ignored").arg(name),
                        LogLevel::Warn);
            continue;
        }
        const QVariant stored = file.value(key);
        // QSettings splits an unquoted value at commas; the value is the one text written.
        const QString text = stored.type() == QVariant::StringList ? stored.toStringList().join(QLatin1Char(','))
                                                                   : stored.toString();
        // Left pending: processPendingChanges() commits and announces it.
        std::lock_guard<std::recursive_mutex> lock(value->mMutex);
        value->setValueNoLock(QVariant(text), true);
        ++written;
    }
    return written;
}

void DataValueManager::processPendingChanges()
{
    for (DataValue* value : values()) {
        DataValue::EventLocker locker(*value);
    }
}
