#pragma once

#include "DataValueUncheckedData.h"
#include "TypedDataValue.h"

extern template class TypedDataValue<DataValueUncheckedData<QList<QVariant>, QVariant::List, &DataValueText::list>>;

// A data value holding a list of variants; announces a change with valueChanged().
class VariantListDataValue : public TypedDataValue<DataValueUncheckedData<QList<QVariant>, QVariant::List, &DataValueText::list>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
