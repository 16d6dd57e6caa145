#include "VoiceEngine.h"

#include "LogStream.h"
#include "Singleton.h"

#include <mutex>

namespace {

// Its cleanup runs first at shutdown (order 1), once the event loop has ended.
Singleton<VoiceEngine> sVoiceEngine(Singleton<VoiceEngine>::CreateOnFirstUse, 1);

std::mutex gObserverMutex;
VoiceEngine::TextObserver gObserver;

} // namespace

VoiceEngine::VoiceEngine()
    : QObject(nullptr)
{
}

VoiceEngine::~VoiceEngine() = default;

VoiceEngine* VoiceEngine::instance()
{
    return sVoiceEngine.instance();
}

void VoiceEngine::setTextObserver(TextObserver observer)
{
    std::lock_guard<std::mutex> lock(gObserverMutex);
    gObserver = std::move(observer);
}

void VoiceEngine::sayText(const QString& text)
{
    {
        std::lock_guard<std::mutex> lock(gObserverMutex);
        if (gObserver)
            gObserver(text);
    }
    // The text itself may reveal where the car is; it is not logged.
    LogStream(this, QStringLiteral("INFO")).nospace() << "vocalizing: '" << "???" << "'";
}
