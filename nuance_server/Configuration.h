#pragma once

#include "ConfigIntValue.h"
#include "ConfigStringValue.h"

// The process's settings: periods of the data publisher (milliseconds, although three keys
// end in "_frequency"), and the voice engine's install path, playback channel, voice override,
// volume and playback margin.
extern ConfigIntValue DataPubVizoroRarozeLowFrequency;     // data_pub/VizoroRaroze_low_frequency, 10000
extern ConfigIntValue DataPubVizoroRarozeRateLimitTime;    // data_pub/VizoroRaroze_rate_limit_time, 10
extern ConfigIntValue DataPubNuanceSayTextUpdateFrequency; // data_pub/NuanceSayTextUpdate_frequency, 1000
extern ConfigIntValue DataPubNuanceSettingsFrequency;      // data_pub/NuanceSettings_frequency, 10000
extern ConfigStringValue VEInstallPath;                    // nuance/voice_engine_install_path
extern ConfigStringValue VENavChannel;                     // nuance/voice_engine_channel
extern ConfigStringValue VEOverrideVoice;                  // nuance/override_voice, empty
extern ConfigIntValue VEVolume;                            // nuance/volume, 80 (0..100)
// How much longer than the utterance itself playback may take (opening the device, filling
// it, draining it) before the device counts as stuck and is given up.
extern ConfigIntValue VEPlaybackMargin; // nuance/playback_margin_ms, 3000

// The voice selection's own two settings, created on first use: nav/forceMapRegion and
// nav/forceCountryCode (both empty by default).
ConfigStringValue& navForceMapRegion();
ConfigStringValue& navForceCountryCode();
