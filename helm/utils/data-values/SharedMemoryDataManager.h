#pragma once

#include "HelmUtilsExport.h"

#include "TThread.h"

// The framework's data manager, itself a thread object. main() moves it to its own thread
// and starts it; from then on objects the framework places here (the data listeners) run
// on its event loop. The thread is stopped by the finaliser.
// No memory is shared with other processes, whatever the name says (programs find it by
// that name): data values live in this process and leave it only as data messages.
class HELM_UTILS_EXPORT SharedMemoryDataManager : public TThread
{
    Q_OBJECT

public:
    // Safe from any thread; the object lives until the process exits.
    static SharedMemoryDataManager* instance();

private:
    SharedMemoryDataManager();
};
