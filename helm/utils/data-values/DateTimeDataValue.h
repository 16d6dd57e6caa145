#pragma once

#include <QDateTime>
#include <QTime>

#include "DataValueTimeData.h"
#include "TypedDataValue.h"

extern template class TypedDataValue<DataValueTimeData<QDateTime, QVariant::DateTime>>;

// A data value holding a date and time; announces a change with valueChanged().
class DateTimeDataValue : public TypedDataValue<DataValueTimeData<QDateTime, QVariant::DateTime>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
