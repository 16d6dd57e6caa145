// Hand-maintained in the shape generated for the Vehicle description: see README.md.

#include "NavigationMapRegionDataValue.h"

template class TypedDataValue<NavigationMapRegionDataValueDataHolder>;

void NavigationMapRegionDataValue::broadcastChange()
{
    emit valueChanged(this);
    emit NavigationMapRegionDataValueChanged(this);
}

QString NavigationMapRegionDataValue::toStringNoLock() const
{
    if (!isValidNoLock())
        return QString::fromLatin1(DataValue::kInvalid);
    return NameForEnum(NavigationMapRegionNameMap, int(valueNoLock()));
}
