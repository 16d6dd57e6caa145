#pragma once

#include "DataValueVariantData.h"

#include <QString>
#include <QVariant>

// Instantiated in HelmUtils, whose other symbols are hidden: the typed layer stays visible.
#pragma GCC visibility push(default)

// Numbers: the variant must convert to the type and the conversion must succeed.
template <typename T, int VariantType, T (QVariant::*Convert)(bool*) const, QString (*Text)(T)>
struct DataValueNumericData : DataValueVariantData<T, VariantType>
{
    static bool fromVariant(const QVariant& variant, T* out)
    {
        if (!DataValueNumericData::convertible(variant))
            return false;
        bool ok = false;
        const T value = (variant.*Convert)(&ok);
        if (!ok)
            return false;
        *out = value;
        return true;
    }
    static QString toText(T value) { return Text(value); }
};

namespace DataValueText {

inline QString decimal(int value)
{
    return QString::number(value);
}

inline QString fixed3(double value)
{
    return QStringLiteral("%1").arg(value, 0, 'f', 3);
}

inline QString hex(unsigned long long value)
{
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

} // namespace DataValueText

#pragma GCC visibility pop
