#pragma once

#include "DataEnumMapping.h"

#include <QVariant>

// Instantiated in HelmUtils, whose other symbols are hidden: the typed layer stays visible.
#pragma GCC visibility push(default)

// What the holders of a service description's enumerations and flag sets share: stored and
// sent as a 32-bit signed number, the table's first entry as the empty value, and any
// variant that converts to a number taken as that number. Each holder adds how it reads
// names and how it writes a value as text.
template <typename E, const DataEnumMapping* Table>
struct DataValueEnumData
{
    using ValueType = E;
    static constexpr int kVariantType = QVariant::Int;

    static E emptyValue() { return E(Table[0].value); }
    static QVariant toVariant(E value) { return QVariant(int(value)); }

protected:
    static bool numberOf(const QVariant& variant, int* out)
    {
        bool ok = false;
        const int number = variant.canConvert(QVariant::Int) ? variant.toInt(&ok) : 0;
        if (!ok)
            return false;
        *out = number;
        return true;
    }
};

#pragma GCC visibility pop
