// vizoro-data-harness: the program's objects started the way main() starts them, with a
// command reader on stdin that lets a test hold the main thread busy as a "sayText" request
// does, and read and write data values.
#include "CommandReader.h"
#include "ServiceStartup.h"

#include <QCoreApplication>

#include <memory>

int main(int argc, char** argv)
{
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    ServiceStartup::nameApplication(*app);
    ServiceStartup::start(argc, argv);

    CommandReader commands;
    return ServiceStartup::exec(std::move(app));
}
