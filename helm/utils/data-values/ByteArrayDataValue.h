#pragma once

#include "DataValueUncheckedData.h"
#include "TypedDataValue.h"

extern template class TypedDataValue<DataValueUncheckedData<QByteArray, QVariant::ByteArray, &DataValueText::byteArray>>;

// A data value holding a byte array; announces a change with valueChanged().
class ByteArrayDataValue : public TypedDataValue<DataValueUncheckedData<QByteArray, QVariant::ByteArray, &DataValueText::byteArray>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
