#include "ByteArrayDataValue.h"

template class TypedDataValue<DataValueUncheckedData<QByteArray, QVariant::ByteArray, &DataValueText::byteArray>>;

void ByteArrayDataValue::broadcastChange()
{
    emit valueChanged(this);
}
