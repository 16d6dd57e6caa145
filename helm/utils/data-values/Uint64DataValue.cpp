#include "Uint64DataValue.h"

template class TypedDataValue<
    DataValueNumericData<unsigned long long, QVariant::ULongLong, &QVariant::toULongLong, &DataValueText::hex>>;

void Uint64DataValue::broadcastChange()
{
    emit valueChanged(this);
}
