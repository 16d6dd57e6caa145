#include "IntDataValue.h"

template class TypedDataValue<DataValueNumericData<int, QVariant::Int, &QVariant::toInt, &DataValueText::decimal>>;

void IntDataValue::broadcastChange()
{
    emit valueChanged(this);
}
