#include "Logger.h"
#include "ServiceStartup.h"
#include "SharedMemoryDataManager.h"
#include "SystemdNotifier.h"

#include <QCoreApplication>

#include <malloc.h>
#include <memory>

int main(int argc, char** argv)
{
    // One text at a time, whichever thread takes the request: two malloc arenas serve every
    // thread (glibc would give each busy thread one of up to 16, and keep what each freed),
    // and large blocks go back to the system when freed instead of raising the threshold
    // until they stay in the heap.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024);

    auto app = std::make_unique<QCoreApplication>(argc, argv);
    ServiceStartup::nameApplication(*app);
    app->setApplicationVersion(QStringLiteral(VIZORO_VERSION));
    Logger::installQtMessageHandler();

    SharedMemoryDataManager* dataManager = ServiceStartup::start(argc, argv);
    // The data ports are bound by a call queued on the data manager's thread.
    SystemdNotifier notifier;
    notifier.notifyReadyAfter(dataManager);
    notifier.startWatchdog();

    return ServiceStartup::exec(std::move(app));
}
