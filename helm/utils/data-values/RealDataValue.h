#pragma once

#include "HelmUtilsExport.h"

#include "DataValueNumericData.h"
#include "TypedDataValue.h"

extern template class HELM_UTILS_EXPORT
    TypedDataValue<DataValueNumericData<double, QVariant::Double, &QVariant::toDouble, &DataValueText::fixed3>>;

// A data value holding a double, text with three decimals; announces a change with valueChanged().
class HELM_UTILS_EXPORT RealDataValue
    : public TypedDataValue<DataValueNumericData<double, QVariant::Double, &QVariant::toDouble, &DataValueText::fixed3>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
