#pragma once

// Generated from the Vehicle service description. Do not edit.

#include "DataEnumMapping.h"

#include <QtGlobal>

// The enumerations are declared by the Vehicle service class (Vehicle::CountryCode, ...).
#include "Vehicle.h"

extern DataEnumMapping NavigationMapRegionNameMap[];
extern const char NavigationMapRegionTypeName[];
extern DataEnumMapping CountryCodeNameMap[];
extern const char CountryCodeTypeName[];
