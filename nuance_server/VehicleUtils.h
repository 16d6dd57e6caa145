#pragma once

#include "Configuration.h"
#include "DataEnumMapping.h"
#include "VehicleDataValues.h"
#include "VehicleEnums.h"

// The vehicle's map region and country as the voice selection sees them, with the
// overrides "nav/forceMapRegion" and "nav/forceCountryCode". Any thread.
namespace VehicleUtils {

// "nav/forceMapRegion" when set (an unknown name counts as None), else the vehicle's own
// pending value; None in a vehicle configured for China counts as CN.
inline Vehicle::NavigationMapRegion navigationMapRegion()
{
    const QString forced = navForceMapRegion().value();
    Vehicle::NavigationMapRegion region = forced.isEmpty()
        ? VAPI_navigationMapRegion.pendingValue()
        : static_cast<Vehicle::NavigationMapRegion>(EnumForName(NavigationMapRegionNameMap, forced.trimmed(), QString(),
                                                                static_cast<int>(Vehicle::NavigationMapRegion::None)));
    if (VAPI_countryCode.pendingValue() == Vehicle::CountryCode::CN && region == Vehicle::NavigationMapRegion::None)
        return Vehicle::NavigationMapRegion::CN;
    return region;
}

// "nav/forceCountryCode" when set (an unknown code counts as US), else the vehicle's own
// pending value.
inline Vehicle::CountryCode vehicleCountryCode()
{
    const QString forced = navForceCountryCode().value();
    if (!forced.isEmpty())
        return static_cast<Vehicle::CountryCode>(
            EnumForName(CountryCodeNameMap, forced.trimmed(), QString(), static_cast<int>(Vehicle::CountryCode::US)));
    return VAPI_countryCode.pendingValue();
}

} // namespace VehicleUtils
