#include "VoiceEngine.h"

#include "CenterDisplayServiceDataValues.h"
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
    // The text may tell where the car is going: it is logged only when that is allowed.
    const QString shown = GUI_logLocationData.value() ? text : QStringLiteral("???");
    LogStream(this, QStringLiteral("INFO")).nospace() << "vocalizing: '" << shown << "'";
}
