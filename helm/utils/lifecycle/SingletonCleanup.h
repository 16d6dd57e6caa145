#pragma once

#include "HelmUtilsExport.h"

#include <functional>

// Registry of process-wide cleanups, run by Finalizer::finalize() once the event loop has
// ended: lower order first, equal orders in registration order. Registration is safe from
// static initialisers and from any thread.
class HELM_UTILS_EXPORT SingletonCleanup
{
public:
    using Cleanup = std::function<void()>;

    static void registerForCleanup(int order, Cleanup cleanup);

    // Runs every registered cleanup once and forgets it; returns how many ran. A cleanup
    // registered while (or after) they run is run in the same call.
    static int runCleanups();
};
