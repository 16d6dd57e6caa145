#include "TimeDataValue.h"

template class TypedDataValue<DataValueTimeData<QTime, QVariant::Time>>;

void TimeDataValue::broadcastChange()
{
    emit valueChanged(this);
}
