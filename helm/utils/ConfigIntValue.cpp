#include "ConfigIntValue.h"

#include "Logger.h"
#include "RuntimeEnv.h"

#include <QVariant>

ConfigIntValue::ConfigIntValue(const QString& key, int defaultValue)
    : mKey(key)
    , mDefault(defaultValue)
{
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
                QStringLiteral("WARN"));
    return mDefault;
}
