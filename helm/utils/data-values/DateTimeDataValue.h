#pragma once

#include "HelmUtilsExport.h"

#include <QDateTime>
#include <QTime>

#include "DataValueTimeData.h"
#include "TypedDataValue.h"

extern template class HELM_UTILS_EXPORT TypedDataValue<DataValueTimeData<QDateTime, QVariant::DateTime>>;

// A data value holding a date and time; announces a change with valueChanged().
class HELM_UTILS_EXPORT DateTimeDataValue : public TypedDataValue<DataValueTimeData<QDateTime, QVariant::DateTime>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
