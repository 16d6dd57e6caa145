// Generated from the VizoroRaroze service description. Do not edit.

#include "VizoroRarozeDataValues.h"

BoolDataValue NUANCE_audioPlaying(QStringLiteral("NUANCE_audioPlaying"), false, force_int(1));
StringDataValue NUANCE_ttsSpeakerName(QStringLiteral("NUANCE_ttsSpeakerName"), false, force_int(1));
VariantListDataValue NUANCE_supportedLanguages(QStringLiteral("NUANCE_supportedLanguages"), false, force_int(1));
