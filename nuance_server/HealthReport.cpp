#include "HealthReport.h"

#include "CenterDisplayServiceDataValues.h"
#include "HealthRegistry.h"
#include "SystemdNotifier.h"

#include <QDateTime>

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> gSessionOpen{false};
// An engine call failed since the session was last opened.
std::atomic<bool> gFailedSinceOpen{false};

std::mutex gStatusMutex;
QString gVoice;
QString gStatus; // the line sent last

HealthRegistry& registry()
{
    return *HealthRegistry::instance();
}

const bool sRegistered = [] {
    registry().set(QStringLiteral("engine/session_open"), false);
    registry().set(QStringLiteral("engine/last_error"), QJsonValue::Null);
    registry().set(QStringLiteral("engine/last_error_time"), QJsonValue::Null);
    registry().set(QStringLiteral("audio/open_failures"), 0);
    registry().set(QStringLiteral("audio/play_failures"), 0);
    // Read when asked: a data value's read lock is never held while speech plays.
    registry().setSource(QStringLiteral("audio/ready"), [] { return QJsonValue(GUI_audioReady.value()); });
    registry().setCheck(QStringLiteral("audio not ready"), [] { return !GUI_audioReady.value(); });
    registry().setCheck(QStringLiteral("engine closed after a failure"),
                        [] { return !gSessionOpen.load() && gFailedSinceOpen.load(); });
    registry().setChangeListener(&HealthReport::refreshStatus);
    return true;
}();

} // namespace

namespace HealthReport {

void voiceChosen(const QString& voice)
{
    registry().set(QStringLiteral("voice"), voice);
    {
        std::lock_guard<std::mutex> lock(gStatusMutex);
        gVoice = voice;
    }
    refreshStatus();
}

void refreshStatus()
{
    const QStringList problems = registry().problems();
    std::lock_guard<std::mutex> lock(gStatusMutex);
    const QString status = problems.isEmpty() ? QStringLiteral("Speaking with voice ") + gVoice
                                              : QStringLiteral("Degraded: ") + problems.join(QStringLiteral("; "))
            + QStringLiteral("; speaking with voice ") + gVoice;
    if (status == gStatus)
        return;
    gStatus = status;
    SystemdNotifier::setStatus(status);
}

void engineOpened()
{
    gFailedSinceOpen = false;
    gSessionOpen = true;
    registry().set(QStringLiteral("engine/session_open"), true);
    refreshStatus();
}

void engineClosed()
{
    gSessionOpen = false;
    registry().set(QStringLiteral("engine/session_open"), false);
    refreshStatus();
}

void engineFailed(quint32 code)
{
    gFailedSinceOpen = true;
    registry().set(QStringLiteral("engine/last_error"), QStringLiteral("0x") + QString::number(code, 16));
    registry().set(QStringLiteral("engine/last_error_time"),
                   QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    refreshStatus();
}

void audioDeviceFailures(int openFailures, int playFailures)
{
    registry().set(QStringLiteral("audio/open_failures"), openFailures);
    registry().set(QStringLiteral("audio/play_failures"), playFailures);
    registry().raise(QStringLiteral("audio device failing to open"), openFailures > 0);
    registry().raise(QStringLiteral("audio device failing"), playFailures > 0);
    refreshStatus();
}

} // namespace HealthReport
