#include "VariantMapDataValue.h"

template class TypedDataValue<DataValueUncheckedData<QMap<QString, QVariant>, QVariant::Map, &DataValueText::map>>;

void VariantMapDataValue::broadcastChange()
{
    emit valueChanged(this);
}
