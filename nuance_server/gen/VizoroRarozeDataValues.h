#pragma once

// Hand-maintained in the shape generated for the VizoroRaroze description: see README.md.

#include "BoolDataValue.h"
#include "StringDataValue.h"
#include "VariantListDataValue.h"

extern BoolDataValue NUANCE_audioPlaying;
extern StringDataValue NUANCE_ttsSpeakerName;
extern VariantListDataValue NUANCE_supportedLanguages;
