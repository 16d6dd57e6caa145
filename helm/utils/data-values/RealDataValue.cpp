#include "RealDataValue.h"

template class TypedDataValue<
    DataValueNumericData<double, QVariant::Double, &QVariant::toDouble, &DataValueText::fixed3>>;

void RealDataValue::broadcastChange()
{
    emit valueChanged(this);
}
