#pragma once

#include "DataValueUncheckedData.h"
#include "TypedDataValue.h"

extern template class TypedDataValue<DataValueUncheckedData<QString, QVariant::String, &DataValueText::string>>;

// A data value holding a string; announces a change with valueChanged().
class StringDataValue : public TypedDataValue<DataValueUncheckedData<QString, QVariant::String, &DataValueText::string>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
