#include "SharedMemoryDataManager.h"

#include "SingletonCleanup.h"

namespace {
// After the service objects (order 0) are gone, before nothing else.
constexpr int kCleanupOrder = 100;
} // namespace

SharedMemoryDataManager::SharedMemoryDataManager()
    : TThread(QStringLiteral("data_manager"), true)
{
}

SharedMemoryDataManager* SharedMemoryDataManager::instance()
{
    static SharedMemoryDataManager* manager = [] {
        // Kept until exit and never deleted: it may be asked for during shutdown.
        auto* created = new SharedMemoryDataManager;
        SingletonCleanup::registerForCleanup(kCleanupOrder, [created] { created->stop(); });
        return created;
    }();
    return manager;
}
