#pragma once

#include "DataValueVariantData.h"

#include <QString>
#include <QVariant>

// Instantiated in HelmUtils, whose other symbols are hidden: the typed layer stays visible.
#pragma GCC visibility push(default)

// bool values: any variant that converts to bool; text "true" or "false".
struct BoolDataValueHolder : DataValueVariantData<bool, QVariant::Bool>
{
    static bool fromVariant(const QVariant& variant, bool* out)
    {
        if (!convertible(variant))
            return false;
        *out = variant.toBool();
        return true;
    }
    static QString toText(bool value) { return QVariant(value).toString(); }
};

#pragma GCC visibility pop
