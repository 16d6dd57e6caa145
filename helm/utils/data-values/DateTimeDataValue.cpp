#include "DateTimeDataValue.h"

template class TypedDataValue<DataValueTimeData<QDateTime, QVariant::DateTime>>;

void DateTimeDataValue::broadcastChange()
{
    emit valueChanged(this);
}
