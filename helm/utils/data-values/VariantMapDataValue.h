#pragma once

#include "DataValueUncheckedData.h"
#include "TypedDataValue.h"

extern template class TypedDataValue<DataValueUncheckedData<QMap<QString, QVariant>, QVariant::Map, &DataValueText::map>>;

// A data value holding a map from string to variant; announces a change with valueChanged().
class VariantMapDataValue : public TypedDataValue<DataValueUncheckedData<QMap<QString, QVariant>, QVariant::Map, &DataValueText::map>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
