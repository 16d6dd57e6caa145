#pragma once

#include "HelmUtilsExport.h"

#include "LocationCoordinate.h"
#include "TypedDataValue.h"

extern template class HELM_UTILS_EXPORT TypedDataValue<LocationCoordinate>;

// A data value holding a position (LocationCoordinate); announces a change with valueChanged().
class HELM_UTILS_EXPORT LocationCoordinateDataValue : public TypedDataValue<LocationCoordinate>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
