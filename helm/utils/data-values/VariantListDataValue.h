#pragma once

#include "HelmUtilsExport.h"

#include "DataValueUncheckedData.h"
#include "TypedDataValue.h"

extern template class HELM_UTILS_EXPORT
    TypedDataValue<DataValueUncheckedData<QList<QVariant>, QVariant::List, &DataValueText::list>>;

// A data value holding a list of variants; announces a change with valueChanged().
class HELM_UTILS_EXPORT VariantListDataValue
    : public TypedDataValue<DataValueUncheckedData<QList<QVariant>, QVariant::List, &DataValueText::list>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
