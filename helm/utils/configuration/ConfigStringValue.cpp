#include "ConfigStringValue.h"

#include "RuntimeEnv.h"
#include "SettingsRegistry.h"

#include <QVariant>

ConfigStringValue::ConfigStringValue(const QString& key, const QString& defaultValue, const QString& meaning)
    : mKey(key)
    , mDefault(defaultValue)
{
    SettingsRegistry::instance()->add(key, defaultValue, meaning);
}

QString ConfigStringValue::value() const
{
    const QVariant stored = RuntimeEnv::instance()->value(mKey);
    return stored.isValid() ? stored.toString() : mDefault;
}
