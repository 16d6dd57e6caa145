#include "ListenerHealth.h"

#include "HealthRegistry.h"
#include "ServiceDataListener.h"

#include <QJsonObject>

namespace {

QString fieldName(const QString& interface)
{
    return QStringLiteral("listeners/") + interface;
}

QString problemName(const QString& interface)
{
    return QStringLiteral("no data from ") + interface;
}

} // namespace

ListenerHealth::ListenerHealth(const QString& interface)
    : mInterface(interface)
    , mState(std::make_shared<State>())
{
    std::shared_ptr<State> state = mState;
    HealthRegistry::instance()->setSource(fieldName(interface), [state] {
        const long long last = state->lastMessage.load(std::memory_order_relaxed);
        QJsonObject fields;
        fields.insert(QStringLiteral("last_message_age_ms"),
                      last > 0 ? QJsonValue(double(ServiceDataListener::monotonicNow() - last)) : QJsonValue());
        fields.insert(QStringLiteral("timed_out"), state->timedOut.load(std::memory_order_relaxed));
        return QJsonValue(fields);
    });
    HealthRegistry::instance()->setCheck(problemName(interface),
                                         [state] { return state->timedOut.load(std::memory_order_relaxed); });
}

ListenerHealth::~ListenerHealth()
{
    HealthRegistry::instance()->removeSource(fieldName(mInterface));
    HealthRegistry::instance()->removeCheck(problemName(mInterface));
}

void ListenerHealth::messageAccepted(long long timestamp)
{
    mState->lastMessage.store(timestamp, std::memory_order_relaxed);
    mState->timedOut.store(false, std::memory_order_relaxed);
    // A message may change what the status line shows (audio readiness, a listener back).
    HealthRegistry::instance()->stateChanged();
}

void ListenerHealth::timedOut()
{
    mState->timedOut.store(true, std::memory_order_relaxed);
    HealthRegistry::instance()->stateChanged();
}
