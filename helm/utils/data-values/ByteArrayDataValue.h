#pragma once

#include "HelmUtilsExport.h"

#include "DataValueUncheckedData.h"
#include "TypedDataValue.h"

extern template class HELM_UTILS_EXPORT
    TypedDataValue<DataValueUncheckedData<QByteArray, QVariant::ByteArray, &DataValueText::byteArray>>;

// A data value holding a byte array; announces a change with valueChanged().
class HELM_UTILS_EXPORT ByteArrayDataValue
    : public TypedDataValue<DataValueUncheckedData<QByteArray, QVariant::ByteArray, &DataValueText::byteArray>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
