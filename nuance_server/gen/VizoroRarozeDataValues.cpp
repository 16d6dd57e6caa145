// Hand-maintained in the shape generated for the VizoroRaroze description: see README.md.

#include "VizoroRarozeDataValues.h"

BoolDataValue NUANCE_audioPlaying(QStringLiteral("NUANCE_audioPlaying"), false, force_int(1));
StringDataValue NUANCE_ttsSpeakerName(QStringLiteral("NUANCE_ttsSpeakerName"), false, force_int(1));
VariantListDataValue NUANCE_supportedLanguages(QStringLiteral("NUANCE_supportedLanguages"), false, force_int(1));
