#pragma once

#include "DataValueNumericData.h"
#include "TypedDataValue.h"

extern template class TypedDataValue<DataValueNumericData<unsigned long long, QVariant::ULongLong, &QVariant::toULongLong, &DataValueText::hex>>;

// A data value holding a 64-bit unsigned number, text in hexadecimal; announces a change with valueChanged().
class Uint64DataValue : public TypedDataValue<DataValueNumericData<unsigned long long, QVariant::ULongLong, &QVariant::toULongLong, &DataValueText::hex>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
