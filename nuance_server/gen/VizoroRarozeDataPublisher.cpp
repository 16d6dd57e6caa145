// Hand-maintained in the shape generated for the VizoroRaroze description: see README.md.

#include "VizoroRarozeDataPublisher.h"

#include "Configuration.h"
#include "DataMessageCodec.h"
#include "ServiceManagerRegistrar.h"
#include "VizoroRarozeDataValues.h"

#include <QDataStream>

static ServiceManagerRegistrar regVizoroRarozeDataPublisher(QStringLiteral("VizoroRaroze"),
                                                            QStringLiteral("VizoroRaroze"),
                                                            &VizoroRarozeDataPublisher::staticMetaObject,
                                                            ServiceTypeDataPublisher, QStringList());

namespace {

QVariant readVariant(const DataValue& value)
{
    DataValue::ConditionalLocker locker(value);
    return value.variantNoLock();
}

} // namespace

VizoroRarozeDataPublisher::VizoroRarozeDataPublisher()
    : ServiceDataPublisher(QStringLiteral("VizoroRaroze"))
{
    const int sayTextPeriod = DataPubNuanceSayTextUpdateFrequency.value();
    connect(&NUANCE_audioPlaying, SIGNAL(valueChanged(DataValue*)), this, SLOT(NuanceSayTextUpdateMessageChanged()));
    NUANCE_audioPlaying.setBroadcastInfo(QStringLiteral("VizoroRaroze"), sayTextPeriod, true, false);
    if (sayTextPeriod > 0) {
        mNuanceSayTextUpdateTimer.setObjectName(QStringLiteral("NuanceSayTextUpdate"));
        connect(&mNuanceSayTextUpdateTimer, SIGNAL(timeout()), this, SLOT(publishNuanceSayTextUpdateMessage()));
        // Coarse timers may fire up to 5% early; receivers time periods out.
        mNuanceSayTextUpdateTimer.setTimerType(Qt::PreciseTimer);
        mNuanceSayTextUpdateTimer.start(sayTextPeriod);
    }
    connect(&mNuanceSayTextUpdateRateLimiter, SIGNAL(timeout()), this, SLOT(publishNuanceSayTextUpdateMessage()));
    mNuanceSayTextUpdateRateLimiter.setInterval(DataPubVizoroRarozeRateLimitTime.value());

    const int settingsPeriod = DataPubNuanceSettingsFrequency.value();
    connect(&NUANCE_ttsSpeakerName, SIGNAL(valueChanged(DataValue*)), this, SLOT(NuanceSettingsMessageChanged()));
    NUANCE_ttsSpeakerName.setBroadcastInfo(QStringLiteral("VizoroRaroze"), settingsPeriod, true, false);
    connect(&NUANCE_supportedLanguages, SIGNAL(valueChanged(DataValue*)), this, SLOT(NuanceSettingsMessageChanged()));
    NUANCE_supportedLanguages.setBroadcastInfo(QStringLiteral("VizoroRaroze"), settingsPeriod, true, false);
    if (settingsPeriod > 0) {
        mNuanceSettingsTimer.setObjectName(QStringLiteral("NuanceSettings"));
        connect(&mNuanceSettingsTimer, SIGNAL(timeout()), this, SLOT(publishNuanceSettingsMessage()));
        mNuanceSettingsTimer.setTimerType(Qt::PreciseTimer);
        mNuanceSettingsTimer.start(settingsPeriod);
    }
    connect(&mNuanceSettingsRateLimiter, SIGNAL(timeout()), this, SLOT(publishNuanceSettingsMessage()));
    mNuanceSettingsRateLimiter.setInterval(DataPubVizoroRarozeRateLimitTime.value());

    const int lowFrequencyPeriod = DataPubVizoroRarozeLowFrequency.value();
    connect(&mLowFrequencyTimer, SIGNAL(timeout()), this, SLOT(publishLowFrequency()));
    mLowFrequencyTimer.setInterval(lowFrequencyPeriod);
    // A period of 0 would repeat the bundle as fast as the event loop turns.
    if (lowFrequencyPeriod > 0) {
        mLowFrequencyTimer.setTimerType(Qt::PreciseTimer);
        mLowFrequencyTimer.start();
    }

    publishLowFrequency();
}

VizoroRarozeDataPublisher::~VizoroRarozeDataPublisher() = default;

void VizoroRarozeDataPublisher::publishNonBroadcastValues()
{
}

void VizoroRarozeDataPublisher::assembleNuanceSayTextUpdateMessage(QDataStream& stream)
{
    DataMessageCodec::writeBody(stream, kNuanceSayTextUpdate, kSignature, {readVariant(NUANCE_audioPlaying)});
}

void VizoroRarozeDataPublisher::assembleNuanceSettingsMessage(QDataStream& stream)
{
    const QVariant supportedLanguages = readVariant(NUANCE_supportedLanguages);
    const QVariant ttsSpeakerName = readVariant(NUANCE_ttsSpeakerName);
    DataMessageCodec::writeBody(stream, kNuanceSettings, kSignature, {ttsSpeakerName, supportedLanguages});
}

void VizoroRarozeDataPublisher::NuanceSayTextUpdateMessageChanged()
{
    mNuanceSayTextUpdateRateLimiter.invokeSingleShot();
}

void VizoroRarozeDataPublisher::NuanceSettingsMessageChanged()
{
    mNuanceSettingsRateLimiter.invokeSingleShot();
}

void VizoroRarozeDataPublisher::publishNuanceSayTextUpdateMessage()
{
    QByteArray& buffer = getMessageBuffer();
    QDataStream stream(&buffer, QIODevice::WriteOnly);
    DataMessageCodec::prepareStream(stream);
    assembleNuanceSayTextUpdateMessage(stream);
    publishDataMessage(kNuanceSayTextUpdate, buffer, ServicePortDefault);
}

void VizoroRarozeDataPublisher::publishNuanceSettingsMessage()
{
    QByteArray& buffer = getMessageBuffer();
    QDataStream stream(&buffer, QIODevice::WriteOnly);
    DataMessageCodec::prepareStream(stream);
    assembleNuanceSettingsMessage(stream);
    publishDataMessage(kNuanceSettings, buffer, ServicePortDefault);
}

void VizoroRarozeDataPublisher::publishLowFrequency()
{
    if (lowFrequency() <= 0)
        return;
    QByteArray& buffer = getMessageBuffer();
    QDataStream stream(&buffer, QIODevice::WriteOnly);
    DataMessageCodec::prepareStream(stream);
    DataMessageCodec::writeBundleHeader(stream, 2);
    assembleNuanceSayTextUpdateMessage(stream);
    assembleNuanceSettingsMessage(stream);
    publishDataMessage(kSignature, buffer, ServicePortLowFrequency);
}
