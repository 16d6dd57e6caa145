// Hand-maintained in the shape generated for the CenterDisplayService description: see README.md.

#include "CenterDisplayServiceEnums.h"

// clang-format off
DataEnumMapping LanguageNameMap[] = {
    {1002, "AmericanEnglish"},
    {1001, "BritishEnglish"},
    {1004, "CanadianFrench"},
    {24, "Catalan"},
    {25, "ChineseMandarin"},
    {29, "Danish"},
    {30, "Dutch"},
    {31, "English"},
    {36, "Finnish"},
    {37, "French"},
    {42, "German"},
    {1000, "HongKongCantonese"},
    {58, "Italian"},
    {59, "Japanese"},
    {66, "Korean"},
    {85, "Norwegian"},
    {91, "Portuguese"},
    {111, "Spanish"},
    {114, "Swedish"},
    {1003, "TaiwaneseMandarin"},
    {70, "EngTest"},
    {0, nullptr},
};
// clang-format on

const char LanguageTypeName[] = "Language";

// clang-format off
DataEnumMapping MountStatusNameMap[] = {
    {0, "StatusUnknown"},
    {1, "Succeeded"},
    {2, "NotAvailable"},
    {3, "Failed"},
    {4, "Unmounted"},
    {0, nullptr},
};
// clang-format on

const char MountStatusTypeName[] = "MountStatus";
