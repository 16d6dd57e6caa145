#pragma once

#include "HelmUtilsExport.h"

#include "DataValueUncheckedData.h"
#include "TypedDataValue.h"

extern template class HELM_UTILS_EXPORT
    TypedDataValue<DataValueUncheckedData<QString, QVariant::String, &DataValueText::string>>;

// A data value holding a string; announces a change with valueChanged().
class HELM_UTILS_EXPORT StringDataValue
    : public TypedDataValue<DataValueUncheckedData<QString, QVariant::String, &DataValueText::string>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
