// Hand-maintained in the shape generated for the CenterDisplayService description: see README.md.

#include "CenterDisplayServiceDataValues.h"

LanguageDataValue GUI_language(QStringLiteral("GUI_language"), true, force_int(2),
                               CenterDisplayService::Language::English);
LanguageDataValue GUI_navLanguage(QStringLiteral("GUI_navLanguage"), true, force_int(1));
MountStatusDataValue GUI_navMountStatus(QStringLiteral("GUI_navMountStatus"), false, force_int(1));
BoolDataValue GUI_audioReady(QStringLiteral("GUI_audioReady"), false, force_int(1), false);
BoolDataValue GUI_logLocationData(QStringLiteral("GUI_logLocationData"), true, force_int(2), false);
