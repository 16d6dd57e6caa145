#pragma once

#include "DataValueStringUtils.h"
#include "DataValueVariantData.h"

#include <QString>
#include <QVariant>

// Instantiated in HelmUtils, whose other symbols are hidden: the typed layer stays visible.
#pragma GCC visibility push(default)

// Strings, byte arrays, lists and maps: any variant that converts is taken as converted
// (a list or map variant is shared, not copied; a failed conversion yields the empty value).
template <typename T, int VariantType, QString (*Text)(const T&)>
struct DataValueUncheckedData : DataValueVariantData<T, VariantType>
{
    static bool fromVariant(const QVariant& variant, T* out)
    {
        if (!DataValueUncheckedData::convertible(variant))
            return false;
        *out = variant.value<T>();
        return true;
    }
    static QString toText(const T& value) { return Text(value); }
};

namespace DataValueText {

inline QString string(const QString& value)
{
    return value;
}

inline QString byteArray(const QByteArray& value)
{
    return QVariant(value).toString();
}

inline QString list(const QList<QVariant>& value)
{
    return DataValueStringUtils::toString(value);
}

inline QString map(const QMap<QString, QVariant>& value)
{
    return DataValueStringUtils::toString(value);
}

} // namespace DataValueText

#pragma GCC visibility pop
