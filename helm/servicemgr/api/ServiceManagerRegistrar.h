#pragma once

#include "HelmServiceMgrExport.h"

#include "ServiceTypes.h"

#include <QString>
#include <QStringList>

#include <vector>

struct QMetaObject;

// One registration: the service manager creates one object of `metaObject`'s class, through
// its Q_INVOKABLE default constructor, in the role `type`.
struct ServiceRegistration
{
    QString service;
    QString interface;
    const QMetaObject* metaObject = nullptr;
    ServiceInstanceType type = ServiceTypeImplementation;
    // For a service implementation: the interface names under which the service transport
    // serves it (the URL's first path segment); empty means its interface name. Not used
    // for the other roles.
    QStringList names;
};

// A static object that registers a class with the service manager before main() runs:
//   static ServiceManagerRegistrar regFooImpl("Foo", "Foo", &FooImpl::staticMetaObject,
//                                             ServiceTypeImplementation, QStringList() << "Foo");
class HELM_SERVICEMGR_EXPORT ServiceManagerRegistrar
{
public:
    ServiceManagerRegistrar(const QString& service, const QString& interface, const QMetaObject* metaObject,
                            ServiceInstanceType type, const QStringList& names);

    ServiceManagerRegistrar(const ServiceManagerRegistrar&) = delete;
    ServiceManagerRegistrar& operator=(const ServiceManagerRegistrar&) = delete;

    // Every registration so far, in registration order. Thread-safe.
    static std::vector<ServiceRegistration> registrations();
};
