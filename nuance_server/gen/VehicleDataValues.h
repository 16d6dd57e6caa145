#pragma once

// Hand-maintained in the shape generated for the Vehicle description: see README.md.
// Only the values this service uses are generated.

#include "CountryCodeDataValue.h"
#include "NavigationMapRegionDataValue.h"

extern CountryCodeDataValue VAPI_countryCode;
extern NavigationMapRegionDataValue VAPI_navigationMapRegion;
