// Hand-maintained in the shape generated for the Vehicle description: see README.md.

#include "VehicleEnums.h"

// clang-format off
DataEnumMapping NavigationMapRegionNameMap[] = {
    {0, "USCanada"},
    {1, "EU"},
    {2, "None"},
    {3, "CN"},
    {4, "AU"},
    {5, "JP"},
    {6, "TW"},
    {7, "KR"},
    {8, "ME"},
    {0, nullptr},
};
// clang-format on

const char NavigationMapRegionTypeName[] = "NavigationMapRegion";

// clang-format off
DataEnumMapping CountryCodeNameMap[] = {
    {21843, "US"},
    {17217, "CA"},
    {17477, "DE"},
    {18002, "FR"},
    {18772, "IT"},
    {20044, "NL"},
    {16724, "AT"},
    {16965, "BE"},
    {17483, "DK"},
    {20047, "NO"},
    {17224, "CH"},
    {21317, "SE"},
    {21835, "UK"},
    {19024, "JP"},
    {17230, "CN"},
    {18507, "HK"},
    {16725, "AU"},
    {21591, "TW"},
    {19791, "MO"},
    {19282, "KR"},
    {18242, "GB"},
    {21077, "RU"},
    {18771, "IS"},
    {18757, "IE"},
    {18764, "IL"},
    {20058, "NZ"},
    {16978, "BR"},
    {19800, "MX"},
    {17747, "ES"},
    {16709, "AE"},
    {21313, "SA"},
    {20801, "QA"},
    {21319, "SG"},
    {17993, "FI"},
    {16967, "BG"},
    {17733, "EE"},
    {18517, "HU"},
    {19541, "LU"},
    {19779, "MC"},
    {20564, "PT"},
    {21071, "RO"},
    {21321, "SI"},
    {21323, "SK"},
    {21586, "TR"},
    {16708, "AD"},
    {17241, "CY"},
    {17242, "CZ"},
    {18249, "GI"},
    {18258, "GR"},
    {18514, "HR"},
    {19529, "LI"},
    {19540, "LT"},
    {19542, "LV"},
    {19796, "MT"},
    {20556, "PL"},
    {21325, "SM"},
    {16730, "AZ"},
    {19023, "JO"},
    {0, nullptr},
};
// clang-format on

const char CountryCodeTypeName[] = "CountryCode";
