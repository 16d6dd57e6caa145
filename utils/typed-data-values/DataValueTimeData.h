#pragma once

#include <QString>
#include <QVariant>

// Instantiated in HelmUtils, whose other symbols are hidden: the typed layer stays visible.
#pragma GCC visibility push(default)

// QTime and QDateTime: the variant must convert and the result must be a valid time.
template <typename T, int VariantType>
struct DataValueTimeData
{
    using ValueType = T;
    static constexpr int kVariantType = VariantType;

    static T emptyValue() { return T(); }
    static bool fromVariant(const QVariant& variant, T* out)
    {
        if (!variant.isValid() || !variant.canConvert(VariantType))
            return false;
        const T value = variant.value<T>();
        if (!value.isValid())
            return false;
        *out = value;
        return true;
    }
    static QVariant toVariant(const T& value) { return QVariant::fromValue(value); }
    static QString toText(const T& value) { return value.toString(Qt::TextDate); }
};

#pragma GCC visibility pop
