#pragma once

#include <QDateTime>
#include <QTime>

#include "DataValueTimeData.h"
#include "TypedDataValue.h"

extern template class TypedDataValue<DataValueTimeData<QTime, QVariant::Time>>;

// A data value holding a time of day; announces a change with valueChanged().
class TimeDataValue : public TypedDataValue<DataValueTimeData<QTime, QVariant::Time>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
