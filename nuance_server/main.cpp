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

#include <memory>

int main(int argc, char** argv)
{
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
