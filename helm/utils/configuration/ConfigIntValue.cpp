#include "ConfigIntValue.h"

#include "LogLevel.h"
#include "Logger.h"
#include "RuntimeEnv.h"
#include "SettingsRegistry.h"

#include <QVariant>

ConfigIntValue::ConfigIntValue(const QString& key, int defaultValue, const QString& meaning)
    : mKey(key)
    , mDefault(defaultValue)
{
    SettingsRegistry::instance()->add(key, QString::number(defaultValue), meaning);
}

int ConfigIntValue::value() const
{
    const QVariant stored = RuntimeEnv::instance()->value(mKey);
    if (!stored.isValid())
        return mDefault;
    bool ok = false;
    const int parsed = stored.toString().trimmed().toInt(&ok);
    if (ok)
        return parsed;
    Logger::log(nullptr,
                QStringLiteral("setting %1: '%2' is not an integer, using the default %3")
                    .arg(mKey, stored.toString())
                    .arg(mDefault),
                LogLevel::Warn);
    return mDefault;
}
