#pragma once

#include <QString>

// A text setting: value() gives the stored setting (RuntimeEnv) or the default.
// Usable as a static object; value() is safe from any thread.
class ConfigStringValue
{
public:
    ConfigStringValue(const QString& key, const QString& defaultValue);

    QString value() const;
    const QString& key() const { return mKey; }
    const QString& defaultValue() const { return mDefault; }

private:
    QString mKey;
    QString mDefault;
};
