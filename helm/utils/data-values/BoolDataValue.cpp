#include "BoolDataValue.h"

template class TypedDataValue<BoolDataValueHolder>;

void BoolDataValue::broadcastChange()
{
    emit valueChanged(this);
}
