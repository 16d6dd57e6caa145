#include "ServiceStartup.h"

#include "DataValueManager.h"
#include "Finalizer.h"
#include "RuntimeEnv.h"
#include "ServiceManager.h"
#include "SharedMemoryDataManager.h"
#include "SignalHandlers.h"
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
    dataManager->start(QThread::InheritPriority);

    // The engine exists before the service manager creates the service that calls it.
    VoiceEngine::instance();
    ServiceManager::instance();
    return dataManager;
}

int ServiceStartup::exec(std::unique_ptr<QCoreApplication> app)
{
    const int status = app->exec();
    Finalizer::instance()->finalize();
    app.reset();
    return status;
}
