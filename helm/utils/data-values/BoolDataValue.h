#pragma once

#include "BoolDataValueHolder.h"
#include "TypedDataValue.h"

extern template class TypedDataValue<BoolDataValueHolder>;

// A data value holding a bool; announces a change with valueChanged().
class BoolDataValue : public TypedDataValue<BoolDataValueHolder>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
