#include "HealthReport.h"

#include "CenterDisplayServiceDataValues.h"
#include "HealthRegistry.h"
#include "SystemdNotifier.h"

#include <QDateTime>

#include <atomic>

namespace {

std::atomic<bool> gSessionOpen{false};
// An engine call failed since the session was last opened.
std::atomic<bool> gFailedSinceOpen{false};

HealthRegistry& registry()
{
    return *HealthRegistry::instance();
}

const bool sRegistered = [] {
    registry().set(QStringLiteral("engine/session_open"), false);
    registry().set(QStringLiteral("engine/last_error"), QJsonValue::Null);
    registry().set(QStringLiteral("engine/last_error_time"), QJsonValue::Null);
    registry().set(QStringLiteral("audio/open_failures"), 0);
    // Read when asked: a data value's read lock is never held while speech plays.
    registry().setSource(QStringLiteral("audio/ready"), [] { return QJsonValue(GUI_audioReady.value()); });
    registry().setCheck(QStringLiteral("audio not ready"), [] { return !GUI_audioReady.value(); });
    registry().setCheck(QStringLiteral("engine closed after a failure"),
                        [] { return !gSessionOpen.load() && gFailedSinceOpen.load(); });
    return true;
}();

} // namespace

namespace HealthReport {

void voiceChosen(const QString& voice)
{
    registry().set(QStringLiteral("voice"), voice);
    SystemdNotifier::setStatus(QStringLiteral("Speaking with voice ") + voice);
}

void engineOpened()
{
    gFailedSinceOpen = false;
    gSessionOpen = true;
    registry().set(QStringLiteral("engine/session_open"), true);
}

void engineClosed()
{
    gSessionOpen = false;
    registry().set(QStringLiteral("engine/session_open"), false);
}

void engineFailed(quint32 code)
{
    gFailedSinceOpen = true;
    registry().set(QStringLiteral("engine/last_error"), QStringLiteral("0x") + QString::number(code, 16));
    registry().set(QStringLiteral("engine/last_error_time"),
                   QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
}

void audioDeviceOpenFailures(int consecutive)
{
    registry().set(QStringLiteral("audio/open_failures"), consecutive);
    registry().raise(QStringLiteral("audio device failing to open"), consecutive > 0);
}

} // namespace HealthReport
