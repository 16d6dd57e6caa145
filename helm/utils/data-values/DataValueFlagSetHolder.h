#pragma once

#include "DataEnumMapping.h"
#include "DataValueEnumData.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// Instantiated in HelmUtils, whose other symbols are hidden: the typed layer stays visible.
#pragma GCC visibility push(default)

// A set of flags of a service description: the text "A|B" sets the flags named A and B
// (empty parts skipped, names case-sensitive); a text naming no flag, or a variant that is
// not a text, is taken as a number. The text form names the set bits among the five
// lowest, lowest first, joined by "|".
template <typename E, const DataEnumMapping* Table, const char* TypeName>
struct DataValueFlagSetHolder : DataValueEnumData<E, Table>
{
    static constexpr int kNamedBits = 5;

    static bool fromVariant(const QVariant& variant, E* out)
    {
        if (variant.type() == QVariant::String) {
            int flags = 0;
            const QStringList parts = variant.toString().split(QLatin1Char('|'), Qt::SkipEmptyParts);
            for (const QString& part : parts) {
                const int flag = EnumForName(Table, part, QLatin1String(TypeName), -1);
                if (flag > 0)
                    flags |= flag;
            }
            if (flags != 0) {
                *out = E(flags);
                return true;
            }
        }
        int number = 0;
        if (!DataValueFlagSetHolder::numberOf(variant, &number))
            return false;
        *out = E(number);
        return true;
    }
    static QString toText(E value)
    {
        QStringList names;
        for (int bit = 0; bit < kNamedBits; ++bit) {
            const int flag = 1 << bit;
            if (int(value) & flag)
                names.append(NameForEnum(Table, flag));
        }
        return names.join(QLatin1Char('|'));
    }
};

#pragma GCC visibility pop
