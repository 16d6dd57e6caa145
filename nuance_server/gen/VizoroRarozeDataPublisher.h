#pragma once

// Hand-maintained in the shape generated for the VizoroRaroze description: see README.md.

#include "ServiceDataPublisher.h"
#include "SingleShotTimer.h"
#include "VizoroRarozeMessages.h"

#include <QTimer>

class QDataStream;

// Publishes the speech service's data values: "NuanceSayTextUpdate" (NUANCE_audioPlaying)
// and "NuanceSettings" (NUANCE_ttsSpeakerName, NUANCE_supportedLanguages), each one
// rate-limit interval after a change, periodically, and both in the low-frequency bundle.
// Runs on the thread the service manager creates it on, the framework's publisher thread.
class VizoroRarozeDataPublisher : public ServiceDataPublisher
{
    Q_OBJECT

public:
    static constexpr quint32 kNuanceSayTextUpdate = VizoroRarozeMessages::kNuanceSayTextUpdate.number;
    static constexpr quint32 kNuanceSettings = VizoroRarozeMessages::kNuanceSettings.number;
    static constexpr quint32 kSignature = VizoroRarozeMessages::kSignature;

    Q_INVOKABLE VizoroRarozeDataPublisher();
    ~VizoroRarozeDataPublisher() override;

    void publishNonBroadcastValues() override;

    void assembleNuanceSayTextUpdateMessage(QDataStream& stream);
    void assembleNuanceSettingsMessage(QDataStream& stream);

public slots:
    void NuanceSayTextUpdateMessageChanged();
    void NuanceSettingsMessageChanged();
    void publishNuanceSayTextUpdateMessage();
    void publishNuanceSettingsMessage();
    void publishLowFrequency();

private:
    QTimer mNuanceSayTextUpdateTimer;
    QTimer mNuanceSettingsTimer;
    SingleShotTimer mNuanceSayTextUpdateRateLimiter;
    SingleShotTimer mNuanceSettingsRateLimiter;
    QTimer mLowFrequencyTimer;
};
