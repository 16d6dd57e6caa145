#pragma once

#include <QCoreApplication>

#include <memory>

class SharedMemoryDataManager;

// The program's objects started and stopped in the order the service needs, so that the
// program and the test harness that stands in for it start them alike.
class ServiceStartup
{
public:
    // The names the settings and the logs are filed under.
    static void nameApplication(QCoreApplication& app);
    // Signal handlers, the command line, the data values' initial values, the data manager's
    // thread, the voice engine and the service manager, in that order.
    // When a thread cannot be started, one "ERROR" line says which, nothing after it is
    // started, and the event loop ends with status 1 as soon as it runs.
    static SharedMemoryDataManager* start(int argc, char** argv);
    // Runs the event loop, then finalises the service while the application still exists.
    static int exec(std::unique_ptr<QCoreApplication> app);

private:
    static void exitAfterStartupFailure();
};
