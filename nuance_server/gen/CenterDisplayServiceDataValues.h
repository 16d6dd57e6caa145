#pragma once

// Hand-maintained in the shape generated for the CenterDisplayService description: see README.md.
// Only the values this service uses are generated.

#include "BoolDataValue.h"
#include "LanguageDataValue.h"
#include "MountStatusDataValue.h"

extern LanguageDataValue GUI_language;
extern LanguageDataValue GUI_navLanguage;
extern MountStatusDataValue GUI_navMountStatus;
extern BoolDataValue GUI_audioReady;
extern BoolDataValue GUI_logLocationData;
