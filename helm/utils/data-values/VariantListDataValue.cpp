#include "VariantListDataValue.h"

template class TypedDataValue<DataValueUncheckedData<QList<QVariant>, QVariant::List, &DataValueText::list>>;

void VariantListDataValue::broadcastChange()
{
    emit valueChanged(this);
}
