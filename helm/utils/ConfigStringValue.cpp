#include "ConfigStringValue.h"

#include "RuntimeEnv.h"

#include <QVariant>

ConfigStringValue::ConfigStringValue(const QString& key, const QString& defaultValue)
    : mKey(key)
    , mDefault(defaultValue)
{
}

QString ConfigStringValue::value() const
{
    const QVariant stored = RuntimeEnv::instance()->value(mKey);
    return stored.isValid() ? stored.toString() : mDefault;
}
