#pragma once

#include "HelmUtilsExport.h"

#include "BoolDataValueHolder.h"
#include "TypedDataValue.h"

extern template class HELM_UTILS_EXPORT TypedDataValue<BoolDataValueHolder>;

// A data value holding a bool; announces a change with valueChanged().
class HELM_UTILS_EXPORT BoolDataValue : public TypedDataValue<BoolDataValueHolder>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
