#include "ConfigIntValue.h"

#include "LogLevel.h"
#include "Logger.h"
#include "RuntimeEnv.h"
#include "SettingsRegistry.h"

#include <QVariant>

ConfigIntValue::ConfigIntValue(const QString& key, int defaultValue, const QString& meaning, int minimum, int maximum)
    : mKey(key)
    , mDefault(defaultValue)
    , mMinimum(minimum)
    , mMaximum(maximum)
{
    SettingsRegistry::instance()->add(key, QString::number(defaultValue), meaning);
}

bool ConfigIntValue::isInteger(QString* stored) const
{
    const QVariant setting = RuntimeEnv::instance()->value(mKey);
    if (!setting.isValid())
        return true;
    bool ok = false;
    setting.toString().trimmed().toInt(&ok);
    if (!ok && stored)
        *stored = setting.toString();
    return ok;
}

int ConfigIntValue::value() const
{
    const QVariant stored = RuntimeEnv::instance()->value(mKey);
    if (!stored.isValid())
        return mDefault;
    bool ok = false;
    const int parsed = stored.toString().trimmed().toInt(&ok);
    if (!ok) {
        warnOnce(QStringLiteral("'%1' is not an integer").arg(stored.toString()));
        return mDefault;
    }
    if (parsed < mMinimum || parsed > mMaximum) {
        warnOnce(mMaximum == INT_MAX
                     ? QStringLiteral("%1 is below its minimum %2").arg(parsed).arg(mMinimum)
                     : QStringLiteral("%1 is out of its range %2..%3").arg(parsed).arg(mMinimum).arg(mMaximum));
        return mDefault;
    }
    return parsed;
}

void ConfigIntValue::warnOnce(const QString& problem) const
{
    // Read at every use by some: one line says it, not one per request.
    if (mWarned.exchange(true))
        return;
    Logger::log(nullptr, QStringLiteral("setting %1: %2, using the default %3").arg(mKey, problem).arg(mDefault),
                LogLevel::Warn);
}
