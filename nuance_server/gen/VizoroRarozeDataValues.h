#pragma once

// Generated from the VizoroRaroze service description. Do not edit.

#include "BoolDataValue.h"
#include "StringDataValue.h"
#include "VariantListDataValue.h"

extern BoolDataValue NUANCE_audioPlaying;
extern StringDataValue NUANCE_ttsSpeakerName;
extern VariantListDataValue NUANCE_supportedLanguages;
