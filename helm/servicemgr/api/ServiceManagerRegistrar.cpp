#include "ServiceManagerRegistrar.h"

#include <mutex>

namespace {

struct Registry
{
    std::mutex mutex;
    std::vector<ServiceRegistration> entries;
};

// Built on first use: registrars are static objects in other translation units.
Registry& registry()
{
    static Registry* instance = new Registry; // kept until exit
    return *instance;
}

} // namespace

ServiceManagerRegistrar::ServiceManagerRegistrar(const QString& service, const QString& interface,
                                                 const QMetaObject* metaObject, ServiceInstanceType type,
                                                 const QStringList& names)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.entries.push_back(ServiceRegistration{service, interface, metaObject, type, names});
}

std::vector<ServiceRegistration> ServiceManagerRegistrar::registrations()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.entries;
}
