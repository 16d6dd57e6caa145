#include "Finalizer.h"

#include "LogLevel.h"
#include "Logger.h"
#include "SingletonCleanup.h"

#include <QCoreApplication>
#include <QEvent>

Finalizer* Finalizer::instance()
{
    static Finalizer finalizer;
    return &finalizer;
}

void Finalizer::finalize()
{
    if (mFinalized)
        return;
    mFinalized = true;
    const int ran = SingletonCleanup::runCleanups();
    // Objects that cleanups scheduled for deletion on this thread: the event loop that
    // would have deleted them has ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Logger::log(nullptr, QStringLiteral("Finalizer: shutdown complete, %1 cleanups run").arg(ran), LogLevel::Info);
}
