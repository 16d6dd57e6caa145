#include "SingletonCleanup.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Entry
{
    int order;
    unsigned long sequence;
    SingletonCleanup::Cleanup cleanup;
};

struct Registry
{
    std::mutex mutex;
    std::vector<Entry> entries;
    unsigned long nextSequence = 0;
};

// Constructed on first use, so that static registrars in other translation units can use
// it whatever the order of static initialisation.
Registry& registry()
{
    static Registry* instance = new Registry; // never destroyed: cleanups may register during exit
    return *instance;
}

} // namespace

void SingletonCleanup::registerForCleanup(int order, Cleanup cleanup)
{
    if (!cleanup)
        return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.entries.push_back(Entry{order, r.nextSequence++, std::move(cleanup)});
}

int SingletonCleanup::runCleanups()
{
    Registry& r = registry();
    int ran = 0;
    for (;;) {
        Entry next;
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            if (r.entries.empty())
                break;
            auto first = std::min_element(r.entries.begin(), r.entries.end(), [](const Entry& a, const Entry& b) {
                return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
            });
            next = std::move(*first);
            r.entries.erase(first);
        }
        // Run without the lock: a cleanup may register another one.
        next.cleanup();
        ++ran;
    }
    return ran;
}
