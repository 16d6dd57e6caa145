#include "TestApplication.h"

#include <QDir>
#include <QElapsedTimer>

#include <chrono>
#include <thread>

QCoreApplication* testApplication()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return app;
}

namespace {

bool pollUntil(const std::function<bool()>& done, int timeoutMs, bool runEvents)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        if (runEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    return pollUntil(done, timeoutMs, true);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    return pollUntil(done, timeoutMs, false);
}

QString sourceVoices()
{
    return QDir(QString::fromLocal8Bit(qgetenv("VIZORO_SOURCE_DIR"))).filePath(QStringLiteral("voices"));
}
