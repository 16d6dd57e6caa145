#pragma once

#include "HelmUtilsExport.h"

#include <QString>

// An integer setting: value() gives the stored setting (RuntimeEnv) or the default.
// A stored text that is not an integer reads as the default, with one "WARN" line
// naming the key. Usable as a static object; value() is safe from any thread.
// Construction enters the key, the default and `meaning` (one line) in SettingsRegistry.
class HELM_UTILS_EXPORT ConfigIntValue
{
public:
    ConfigIntValue(const QString& key, int defaultValue, const QString& meaning = QString());

    int value() const;
    const QString& key() const { return mKey; }
    int defaultValue() const { return mDefault; }

private:
    QString mKey;
    int mDefault;
};
