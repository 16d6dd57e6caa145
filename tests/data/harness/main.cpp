// vizoro-data-harness: the program's objects started the way main() starts them, with a
// command reader on stdin that lets a test hold the main thread busy as a "sayText" request
// does, and read and write data values.
#include "CommandReader.h"
#include "DataValueManager.h"
#include "Finalizer.h"
#include "RuntimeEnv.h"
#include "ServiceManager.h"
#include "SharedMemoryDataManager.h"
#include "SignalHandlers.h"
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
    registerSignalHandlers();
    RuntimeEnv::instance()->setFromArgs(argc, argv);
    DataValueManager::instance()->loadInitialValues();
    DataValueManager::instance()->processPendingChanges();
    SharedMemoryDataManager* dataManager = SharedMemoryDataManager::instance();
    dataManager->moveToThread(dataManager);
    dataManager->start(QThread::InheritPriority);
    VoiceEngine::instance();
    ServiceManager::instance();

    CommandReader commands;
    const int status = app->exec();
    Finalizer::instance()->finalize();
    app.reset();
    return status;
}
