#pragma once

#include "HelmUtilsExport.h"

#include "DataValueNumericData.h"
#include "TypedDataValue.h"

extern template class HELM_UTILS_EXPORT TypedDataValue<
    DataValueNumericData<unsigned long long, QVariant::ULongLong, &QVariant::toULongLong, &DataValueText::hex>>;

// A data value holding a 64-bit unsigned number, text in hexadecimal; announces a change with valueChanged().
class HELM_UTILS_EXPORT Uint64DataValue
    : public TypedDataValue<
          DataValueNumericData<unsigned long long, QVariant::ULongLong, &QVariant::toULongLong, &DataValueText::hex>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
