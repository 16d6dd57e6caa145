#include "Configuration.h"

ConfigIntValue
    DataPubVizoroRarozeLowFrequency(QStringLiteral("data_pub/VizoroRaroze_low_frequency"), 10000,
                                    QStringLiteral("period of the low-frequency bundle of both messages, ms"));
ConfigIntValue DataPubVizoroRarozeRateLimitTime(QStringLiteral("data_pub/VizoroRaroze_rate_limit_time"), 10,
                                                QStringLiteral("delay between a value change and its message, ms"));
ConfigIntValue DataPubNuanceSayTextUpdateFrequency(QStringLiteral("data_pub/NuanceSayTextUpdate_frequency"), 1000,
                                                   QStringLiteral("period of the NuanceSayTextUpdate message, ms"));
ConfigIntValue DataPubNuanceSettingsFrequency(QStringLiteral("data_pub/NuanceSettings_frequency"), 10000,
                                              QStringLiteral("period of the NuanceSettings message, ms"));
ConfigStringValue
    VEInstallPath(QStringLiteral("nuance/voice_engine_install_path"), QStringLiteral("/opt/zezorar/tm/nuance"),
                  QStringLiteral("folder of the voice data, one sub-folder per three-letter language code"));
ConfigStringValue VENavChannel(QStringLiteral("nuance/voice_engine_channel"), QStringLiteral("app_out_announcement"),
                               QStringLiteral("ALSA PCM the speech is played on"));
ConfigStringValue
    VEOverrideVoice(QStringLiteral("nuance/override_voice"), QString(),
                    QStringLiteral("voice used whatever the language and region (empty: chosen by them)"));
ConfigIntValue VEVolume(QStringLiteral("nuance/volume"), 80, QStringLiteral("speech volume, 0 to 100"));
ConfigIntValue
    VEPlaybackMargin(QStringLiteral("nuance/playback_margin_ms"), 3000,
                     QStringLiteral("time a device may take beyond the speech's length before it is given up, ms"));

ConfigStringValue& navForceMapRegion()
{
    static ConfigStringValue value(QStringLiteral("nav/forceMapRegion"), QString(),
                                   QStringLiteral("map region used instead of the vehicle's (USCanada, EU, CN, AU, JP, "
                                                  "TW, KR, ME; empty: the vehicle's)"));
    return value;
}

ConfigStringValue& navForceCountryCode()
{
    static ConfigStringValue value(QStringLiteral("nav/forceCountryCode"), QString(),
                                   QStringLiteral("country code used instead of the vehicle's (two letters, e.g. HK; "
                                                  "empty: the vehicle's)"));
    return value;
}

namespace {

// The two are created on first use, yet --help and the unknown-key check must know them
// from the start.
const bool sNavSettingsListed = (navForceMapRegion(), navForceCountryCode(), true);

} // namespace
