#pragma once

// Hand-maintained in the shape generated for the Vehicle description: see README.md.

#include "DataEnumMapping.h"

#include <QtGlobal>

// The enumerations are declared by the Vehicle service class (Vehicle::CountryCode, ...).
#include "Vehicle.h"

extern DataEnumMapping NavigationMapRegionNameMap[];
extern const char NavigationMapRegionTypeName[];
extern DataEnumMapping CountryCodeNameMap[];
extern const char CountryCodeTypeName[];
