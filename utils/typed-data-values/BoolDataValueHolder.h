#pragma once

#include <QString>
#include <QVariant>

// Instantiated in HelmUtils, whose other symbols are hidden: the typed layer stays visible.
#pragma GCC visibility push(default)

// bool values: any variant that converts to bool; text "true" or "false".
struct BoolDataValueHolder
{
    using ValueType = bool;
    static constexpr int kVariantType = QVariant::Bool;

    static bool emptyValue() { return false; }
    static bool fromVariant(const QVariant& variant, bool* out)
    {
        if (!variant.isValid() || !variant.canConvert(QVariant::Bool))
            return false;
        *out = variant.toBool();
        return true;
    }
    static QVariant toVariant(bool value) { return QVariant(value); }
    static QString toText(bool value) { return QVariant(value).toString(); }
};

#pragma GCC visibility pop
