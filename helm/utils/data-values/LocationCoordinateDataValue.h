#pragma once

#include "LocationCoordinate.h"
#include "TypedDataValue.h"

extern template class TypedDataValue<LocationCoordinate>;

// A data value holding a position (LocationCoordinate); announces a change with valueChanged().
class LocationCoordinateDataValue : public TypedDataValue<LocationCoordinate>
{
public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
};
