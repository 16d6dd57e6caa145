#pragma once

// Generated from the Vehicle service description. Do not edit.
// Only the values this service uses are generated.

#include "CountryCodeDataValue.h"
#include "NavigationMapRegionDataValue.h"

extern CountryCodeDataValue VAPI_countryCode;
extern NavigationMapRegionDataValue VAPI_navigationMapRegion;
