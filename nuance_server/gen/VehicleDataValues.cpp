// Hand-maintained in the shape generated for the Vehicle description: see README.md.

#include "VehicleDataValues.h"

CountryCodeDataValue VAPI_countryCode(QStringLiteral("VAPI_countryCode"), QStringLiteral("ETH_GTW_country"), true,
                                      force_int(1), Vehicle::CountryCode::US);
NavigationMapRegionDataValue VAPI_navigationMapRegion(QStringLiteral("VAPI_navigationMapRegion"),
                                                      QStringLiteral("ETH_GTW_mapRegion"), true, force_int(1));
