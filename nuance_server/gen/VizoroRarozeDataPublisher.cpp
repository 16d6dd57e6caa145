// Hand-maintained in the shape generated for the VizoroRaroze description: see README.md.

#include "VizoroRarozeDataPublisher.h"

#include "Configuration.h"
#include "ServiceManagerRegistrar.h"
#include "VizoroRarozeDataValues.h"

#include <QDataStream>

static ServiceManagerRegistrar regVizoroRarozeDataPublisher(QStringLiteral("VizoroRaroze"),
                                                            QStringLiteral("VizoroRaroze"),
                                                            &VizoroRarozeDataPublisher::staticMetaObject,
                                                            ServiceTypeDataPublisher, QStringList());

namespace {

// Data-message bodies are written in the stream format of Qt 4.6 to 4.8.
constexpr int kStreamVersion = 12;
constexpr qint32 kBody = 0;
constexpr qint32 kBundle = 2;

// The count written after kBody counts the message number and the signature too.
constexpr qint32 countOf(const DataMessageInfo& message)
{
    return qint32(2 + message.elementCount);
}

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
    const QVariant audioPlaying = readVariant(NUANCE_audioPlaying);
    stream << kBody << countOf(VizoroRarozeMessages::kNuanceSayTextUpdate) << QVariant(kNuanceSayTextUpdate)
           << QVariant(kSignature) << audioPlaying;
}

void VizoroRarozeDataPublisher::assembleNuanceSettingsMessage(QDataStream& stream)
{
    const QVariant supportedLanguages = readVariant(NUANCE_supportedLanguages);
    const QVariant ttsSpeakerName = readVariant(NUANCE_ttsSpeakerName);
    stream << kBody << countOf(VizoroRarozeMessages::kNuanceSettings) << QVariant(kNuanceSettings)
           << QVariant(kSignature) << ttsSpeakerName << supportedLanguages;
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
    stream.setVersion(kStreamVersion);
    assembleNuanceSayTextUpdateMessage(stream);
    publishDataMessage(kNuanceSayTextUpdate, buffer, ServicePortDefault);
}

void VizoroRarozeDataPublisher::publishNuanceSettingsMessage()
{
    QByteArray& buffer = getMessageBuffer();
    QDataStream stream(&buffer, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    assembleNuanceSettingsMessage(stream);
    publishDataMessage(kNuanceSettings, buffer, ServicePortDefault);
}

void VizoroRarozeDataPublisher::publishLowFrequency()
{
    if (lowFrequency() <= 0)
        return;
    QByteArray& buffer = getMessageBuffer();
    QDataStream stream(&buffer, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    stream << kBundle << qint32(2);
    assembleNuanceSayTextUpdateMessage(stream);
    assembleNuanceSettingsMessage(stream);
    publishDataMessage(kSignature, buffer, ServicePortLowFrequency);
}
