#pragma once

// Hand-maintained in the shape generated for the Vehicle description: see README.md.

#include "VehicleEnums.h"

#include "DataValue"

struct NavigationMapRegionDataValueDataHolder
    : DataValueEnumHolder<Vehicle::NavigationMapRegion, NavigationMapRegionNameMap, NavigationMapRegionTypeName>
{
};

extern template class TypedDataValue<NavigationMapRegionDataValueDataHolder>;

class NavigationMapRegionDataValue : public TypedDataValue<NavigationMapRegionDataValueDataHolder>
{
    Q_OBJECT

public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
    QString toStringNoLock() const override;

signals:
    void NavigationMapRegionDataValueChanged(NavigationMapRegionDataValue* value);
};
