// Generated from the Vehicle service description. Do not edit.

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
