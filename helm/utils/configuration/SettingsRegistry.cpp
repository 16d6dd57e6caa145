#include "SettingsRegistry.h"

#include <algorithm>

SettingsRegistry* SettingsRegistry::instance()
{
    // Function-local: settings enter it from static constructors in any order.
    static SettingsRegistry registry;
    return &registry;
}

void SettingsRegistry::add(const QString& key, const QString& defaultText, const QString& meaning)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (Setting& setting : mSettings) {
        if (setting.key == key) {
            if (setting.meaning.isEmpty())
                setting.meaning = meaning;
            return;
        }
    }
    mSettings.push_back(Setting{key, defaultText, meaning});
}

bool SettingsRegistry::contains(const QString& key) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return std::any_of(mSettings.begin(), mSettings.end(), [&](const Setting& setting) { return setting.key == key; });
}

std::vector<SettingsRegistry::Setting> SettingsRegistry::settings() const
{
    std::vector<Setting> sorted;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        sorted = mSettings;
    }
    std::sort(sorted.begin(), sorted.end(), [](const Setting& a, const Setting& b) { return a.key < b.key; });
    return sorted;
}

QStringList SettingsRegistry::unknown(const QStringList& keys) const
{
    QStringList found;
    for (const QString& key : keys) {
        if (!contains(key) && !found.contains(key))
            found << key;
    }
    return found;
}

QString SettingsRegistry::sectionOf(const QString& key)
{
    const int slash = key.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : key.left(slash);
}

QString SettingsRegistry::nameOf(const QString& key)
{
    return key.mid(key.indexOf(QLatin1Char('/')) + 1);
}

QString SettingsRegistry::bySection(const std::function<QString(const Setting&)>& entry) const
{
    QString text;
    QString section;
    for (const Setting& setting : settings()) {
        if (text.isEmpty() || sectionOf(setting.key) != section) {
            section = sectionOf(setting.key);
            text += QStringLiteral("%1[%2]\n").arg(text.isEmpty() ? QString() : QStringLiteral("\n"), section);
        }
        text += entry(setting);
    }
    return text;
}

QString SettingsRegistry::helpText() const
{
    return bySection([](const Setting& setting) {
        return QStringLiteral("  %1 = %2\n      %3\n")
            .arg(nameOf(setting.key), setting.defaultText.isEmpty() ? QStringLiteral("(empty)") : setting.defaultText,
                 setting.meaning);
    });
}

QString SettingsRegistry::exampleConfiguration(const ValueOf& valueOf) const
{
    return bySection([&valueOf](const Setting& setting) {
        return QStringLiteral("; %1 (default: %2)\n%3=%4\n")
            .arg(setting.meaning, setting.defaultText.isEmpty() ? QStringLiteral("empty") : setting.defaultText,
                 nameOf(setting.key), valueOf(setting.key, setting.defaultText));
    });
}
