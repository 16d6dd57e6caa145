#include "Finalizer.h"

#include "Logger.h"
#include "SingletonCleanup.h"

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
    Logger::log(nullptr, QStringLiteral("Finalizer: shutdown complete, %1 cleanups run").arg(ran), QStringLiteral("INFO"));
}
