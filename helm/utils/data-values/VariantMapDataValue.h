#pragma once

#include "HelmUtilsExport.h"

#include "DataValueUncheckedData.h"
#include "TypedDataValue.h"

extern template class HELM_UTILS_EXPORT
    TypedDataValue<DataValueUncheckedData<QMap<QString, QVariant>, QVariant::Map, &DataValueText::map>>;

// A data value holding a map from string to variant; announces a change with valueChanged().
class HELM_UTILS_EXPORT VariantMapDataValue
    : public TypedDataValue<DataValueUncheckedData<QMap<QString, QVariant>, QVariant::Map, &DataValueText::map>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
