#pragma once

#include "HelmUtilsExport.h"

#include <QString>

// A text setting: value() gives the stored setting (RuntimeEnv) or the default.
// Usable as a static object; value() is safe from any thread.
// Construction enters the key, the default and `meaning` (one line) in SettingsRegistry.
class HELM_UTILS_EXPORT ConfigStringValue
{
public:
    ConfigStringValue(const QString& key, const QString& defaultValue, const QString& meaning = QString());

    QString value() const;
    const QString& key() const { return mKey; }
    const QString& defaultValue() const { return mDefault; }

private:
    QString mKey;
    QString mDefault;
};
