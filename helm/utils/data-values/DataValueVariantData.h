#pragma once

#include <QVariant>

// Instantiated in HelmUtils, whose other symbols are hidden: the typed layer stays visible.
#pragma GCC visibility push(default)

// What the holders of plain types share: the stored type, the variant type it travels as,
// the type's default as the empty value, and the variant of a value. Each holder adds how it
// takes a variant and how it writes a value as text.
template <typename T, int VariantType>
struct DataValueVariantData
{
    using ValueType = T;
    static constexpr int kVariantType = VariantType;

    static T emptyValue() { return T(); }
    static QVariant toVariant(const T& value) { return QVariant::fromValue(value); }

protected:
    static bool convertible(const QVariant& variant) { return variant.isValid() && variant.canConvert(VariantType); }
};

#pragma GCC visibility pop
