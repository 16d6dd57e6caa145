#pragma once

#include "HelmUtilsExport.h"

#include "DataValueNumericData.h"
#include "TypedDataValue.h"

extern template class HELM_UTILS_EXPORT
    TypedDataValue<DataValueNumericData<int, QVariant::Int, &QVariant::toInt, &DataValueText::decimal>>;

// A data value holding a 32-bit signed number, text in decimal; announces a change with valueChanged().
class HELM_UTILS_EXPORT IntDataValue
    : public TypedDataValue<DataValueNumericData<int, QVariant::Int, &QVariant::toInt, &DataValueText::decimal>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
