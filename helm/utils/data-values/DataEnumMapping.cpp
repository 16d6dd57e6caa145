#include "DataEnumMapping.h"

#include <QLatin1String>

namespace {

int findName(const DataEnumMapping* table, QStringView name, int defaultValue)
{
    if (!table || name.isEmpty())
        return defaultValue;
    for (const DataEnumMapping* entry = table; entry->name; ++entry) {
        if (name == QLatin1String(entry->name))
            return entry->value;
    }
    return defaultValue;
}

} // namespace

int EnumForName(const DataEnumMapping* table, const QString& name, const QString& typeName, int defaultValue)
{
    QStringView view(name);
    if (!typeName.isEmpty() && view.size() > typeName.size() + 2 && view.startsWith(typeName)
        && view.mid(typeName.size(), 2) == QLatin1String("::")) {
        view = view.mid(typeName.size() + 2);
    }
    return findName(table, view, defaultValue);
}

QString NameForEnum(const DataEnumMapping* table, int value)
{
    if (table) {
        for (const DataEnumMapping* entry = table; entry->name; ++entry) {
            if (entry->value == value)
                return QString::fromLatin1(entry->name);
        }
    }
    return QString::number(value);
}
