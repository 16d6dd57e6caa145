#pragma once

// Hand-maintained in the shape generated for the CenterDisplayService description: see README.md.

#include "DataEnumMapping.h"

#include <QtGlobal>

namespace CenterDisplayService {

enum class Language : qint32 {
    AmericanEnglish = 1002,
    BritishEnglish = 1001,
    CanadianFrench = 1004,
    Catalan = 24,
    ChineseMandarin = 25,
    Danish = 29,
    Dutch = 30,
    English = 31,
    Finnish = 36,
    French = 37,
    German = 42,
    HongKongCantonese = 1000,
    Italian = 58,
    Japanese = 59,
    Korean = 66,
    Norwegian = 85,
    Portuguese = 91,
    Spanish = 111,
    Swedish = 114,
    TaiwaneseMandarin = 1003,
    EngTest = 70,
};

enum class MountStatus : qint32 {
    StatusUnknown = 0,
    Succeeded = 1,
    NotAvailable = 2,
    Failed = 3,
    Unmounted = 4,
};

} // namespace CenterDisplayService

extern DataEnumMapping LanguageNameMap[];
extern const char LanguageTypeName[];
extern DataEnumMapping MountStatusNameMap[];
extern const char MountStatusTypeName[];
