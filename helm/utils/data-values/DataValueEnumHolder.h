#pragma once

#include "DataEnumMapping.h"
#include "DataValueEnumData.h"

#include <QString>
#include <QVariant>

// Instantiated in HelmUtils, whose other symbols are hidden: the typed layer stays visible.
#pragma GCC visibility push(default)

// An enumeration of a service description, stored as a 32-bit signed number. A variant is
// taken by enumerator name first (a text listed in `Table`), else as a number; a number is
// accepted whether or not the table lists it. The empty value is the table's first entry.
template <typename E, const DataEnumMapping* Table, const char* TypeName>
struct DataValueEnumHolder : DataValueEnumData<E, Table>
{
    static bool fromVariant(const QVariant& variant, E* out)
    {
        int number = 0;
        if (!numberFromVariant(variant, &number))
            return false;
        *out = E(number);
        return true;
    }
    static QString toText(E value) { return NameForEnum(Table, int(value)); }

    static bool numberFromVariant(const QVariant& variant, int* out)
    {
        if (variant.type() == QVariant::String) {
            const int named = EnumForName(Table, variant.toString(), QLatin1String(TypeName), -1);
            if (named != -1) {
                *out = named;
                return true;
            }
        }
        return DataValueEnumHolder::numberOf(variant, out);
    }
};

#pragma GCC visibility pop
