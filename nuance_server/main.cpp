#include "DataValueManager.h"
#include "Finalizer.h"
#include "Logger.h"
#include "RuntimeEnv.h"
#include "ServiceManager.h"
#include "SharedMemoryDataManager.h"
#include "SignalHandlers.h"
#include "SystemdNotifier.h"
#include "VoiceEngine.h"

#include <QCoreApplication>
#include <QThread>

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
    app->setOrganizationName(QStringLiteral("OrvaneMotors"));
    app->setOrganizationDomain(QStringLiteral("com.orvanemotors"));
    app->setApplicationName(QStringLiteral("VizoroRaroze"));
    app->setApplicationVersion(QStringLiteral(VIZORO_VERSION));
    Logger::installQtMessageHandler();

    registerSignalHandlers();
    RuntimeEnv::instance()->setFromArgs(argc, argv);

    // The data values receive their initial values here, before any other thread starts.
    DataValueManager::instance()->loadInitialValues();
    DataValueManager::instance()->processPendingChanges();

    SharedMemoryDataManager* dataManager = SharedMemoryDataManager::instance();
    dataManager->moveToThread(dataManager);
    dataManager->start(QThread::InheritPriority);

    // The engine exists before the service manager creates the service that calls it.
    VoiceEngine::instance();
    ServiceManager::instance();
    // The data ports are bound by a call queued on the data manager's thread.
    SystemdNotifier notifier;
    notifier.notifyReadyAfter(dataManager);
    notifier.startWatchdog();

    const int status = app->exec();

    Finalizer::instance()->finalize();
    app.reset();
    return status;
}
