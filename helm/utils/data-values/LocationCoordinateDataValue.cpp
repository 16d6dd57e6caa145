#include "LocationCoordinateDataValue.h"

template class TypedDataValue<LocationCoordinate>;

void LocationCoordinateDataValue::broadcastChange()
{
    emit valueChanged(this);
}
