#include "Configuration.h"

ConfigIntValue DataPubVizoroRarozeLowFrequency(QStringLiteral("data_pub/VizoroRaroze_low_frequency"), 10000);
ConfigIntValue DataPubVizoroRarozeRateLimitTime(QStringLiteral("data_pub/VizoroRaroze_rate_limit_time"), 10);
ConfigIntValue DataPubNuanceSayTextUpdateFrequency(QStringLiteral("data_pub/NuanceSayTextUpdate_frequency"), 1000);
ConfigIntValue DataPubNuanceSettingsFrequency(QStringLiteral("data_pub/NuanceSettings_frequency"), 10000);
ConfigStringValue VEInstallPath(QStringLiteral("nuance/voice_engine_install_path"), QStringLiteral("/opt/zezorar/tm/nuance"));
ConfigStringValue VENavChannel(QStringLiteral("nuance/voice_engine_channel"), QStringLiteral("app_out_announcement"));
ConfigStringValue VEOverrideVoice(QStringLiteral("nuance/override_voice"), QString());
ConfigIntValue VEVolume(QStringLiteral("nuance/volume"), 80);
ConfigIntValue VEPlaybackMargin(QStringLiteral("nuance/playback_margin_ms"), 3000);

ConfigStringValue& navForceMapRegion()
{
    static ConfigStringValue value(QStringLiteral("nav/forceMapRegion"), QString());
    return value;
}

ConfigStringValue& navForceCountryCode()
{
    static ConfigStringValue value(QStringLiteral("nav/forceCountryCode"), QString());
    return value;
}
