#pragma once

#include "DataValueVariantData.h"

#include <QString>
#include <QVariant>

// Instantiated in HelmUtils, whose other symbols are hidden: the typed layer stays visible.
#pragma GCC visibility push(default)

// QTime and QDateTime: the variant must convert and the result must be a valid time.
template <typename T, int VariantType>
struct DataValueTimeData : DataValueVariantData<T, VariantType>
{
    static bool fromVariant(const QVariant& variant, T* out)
    {
        if (!DataValueTimeData::convertible(variant))
            return false;
        const T value = variant.value<T>();
        if (!value.isValid())
            return false;
        *out = value;
        return true;
    }
    static QString toText(const T& value) { return value.toString(Qt::TextDate); }
};

#pragma GCC visibility pop
