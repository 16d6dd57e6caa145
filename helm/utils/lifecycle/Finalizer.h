#pragma once

#include "HelmUtilsExport.h"

// The process's last step before the application object is destroyed: runs the cleanups
// registered with SingletonCleanup, in their order. Call on the main thread after the
// event loop has returned; a second call does nothing.
class HELM_UTILS_EXPORT Finalizer
{
public:
    static Finalizer* instance();

    void finalize();
    bool isFinalized() const { return mFinalized; }

private:
    Finalizer() = default;

    bool mFinalized = false;
};
