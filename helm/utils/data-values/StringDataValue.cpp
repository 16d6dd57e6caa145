#include "StringDataValue.h"

template class TypedDataValue<DataValueUncheckedData<QString, QVariant::String, &DataValueText::string>>;

void StringDataValue::broadcastChange()
{
    emit valueChanged(this);
}
