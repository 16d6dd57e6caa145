#include "ServiceStartup.h"

#include "DataValueManager.h"
#include "Finalizer.h"
#include "RuntimeEnv.h"
#include "ServiceManager.h"
#include "SharedMemoryDataManager.h"
#include "SignalHandlers.h"
#include "TThread.h"
#include "VoiceEngine.h"

#include <QThread>

void ServiceStartup::nameApplication(QCoreApplication& app)
{
    app.setOrganizationName(QStringLiteral("OrvaneMotors"));
    app.setOrganizationDomain(QStringLiteral("com.orvanemotors"));
    app.setApplicationName(QStringLiteral("VizoroRaroze"));
}

SharedMemoryDataManager* ServiceStartup::start(int argc, char** argv)
{
    registerSignalHandlers();
    RuntimeEnv::instance()->setFromArgs(argc, argv);

    // The data values receive their initial values here, before any other thread starts.
    DataValueManager::instance()->loadInitialValues();
    DataValueManager::instance()->processPendingChanges();

    SharedMemoryDataManager* dataManager = SharedMemoryDataManager::instance();
    dataManager->moveToThread(dataManager);
    // Without its threads the process could only hang or half work: it ends at the event
    // loop's first pass instead, with status 1, so that the supervisor starts it again.
    if (!TThread::startOrReport(*dataManager, QStringLiteral("data_manager"), QThread::InheritPriority)) {
        exitAfterStartupFailure();
        return dataManager;
    }

    // The engine exists before the service manager creates the service that calls it.
    if (!VoiceEngine::instance()->hasWorkerThread()) {
        exitAfterStartupFailure();
        return dataManager;
    }
    ServiceManager::instance();
    return dataManager;
}

void ServiceStartup::exitAfterStartupFailure()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(ServiceManager::kStartupFailureStatus); },
        Qt::QueuedConnection);
}

int ServiceStartup::exec(std::unique_ptr<QCoreApplication> app)
{
    const int status = app->exec();
    Finalizer::instance()->finalize();
    app.reset();
    return status;
}
