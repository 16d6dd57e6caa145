#pragma once

#include "HelmUtilsExport.h"

#include <QString>

#include <atomic>
#include <climits>

// An integer setting: value() gives the stored setting (RuntimeEnv) or the default.
// A stored text that is not an integer, or out of [minimum, maximum], reads as the default,
// with one "WARN" line (the first time) naming the key, the value and the default used.
// Usable as a static object; value() is safe from any thread.
// Construction enters the key, the default and `meaning` (one line) in SettingsRegistry.
class HELM_UTILS_EXPORT ConfigIntValue
{
public:
    ConfigIntValue(const QString& key, int defaultValue, const QString& meaning = QString(), int minimum = INT_MIN,
                   int maximum = INT_MAX);

    int value() const;
    // False when a text is stored that is not an integer (`*stored` then holds it): for a
    // setting without a safe default, whose caller must refuse to go on.
    bool isInteger(QString* stored = nullptr) const;
    const QString& key() const { return mKey; }
    int defaultValue() const { return mDefault; }

private:
    void warnOnce(const QString& problem) const;

    QString mKey;
    int mDefault;
    int mMinimum;
    int mMaximum;
    mutable std::atomic<bool> mWarned{false};
};
