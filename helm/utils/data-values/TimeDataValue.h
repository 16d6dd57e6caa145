#pragma once

#include "HelmUtilsExport.h"

#include <QDateTime>
#include <QTime>

#include "DataValueTimeData.h"
#include "TypedDataValue.h"

extern template class HELM_UTILS_EXPORT TypedDataValue<DataValueTimeData<QTime, QVariant::Time>>;

// A data value holding a time of day; announces a change with valueChanged().
class HELM_UTILS_EXPORT TimeDataValue : public TypedDataValue<DataValueTimeData<QTime, QVariant::Time>>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
