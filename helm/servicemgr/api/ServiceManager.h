#pragma once

#include "HelmServiceMgrExport.h"

#include "RequestStatistics.h"
#include "ServiceManagerRegistrar.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class HttpServiceTransport;
class ServiceInterface;
class TThread;

// Creates one object of every registered class, each through its Q_INVOKABLE default
// constructor, and serves the service implementations over the HTTP service transport
// (framework/service_address, framework/service_port, framework/max_request_bytes).
//
// Where each object lives (placeInstance):
//   service implementations and proxies: the thread that first calls instance() (main);
//   data listeners: the SharedMemoryDataManager's thread;
//   data publishers: created on the framework's publisher thread.
//
// The first instance() call creates everything, on the calling thread (main() does it
// once the shared-memory data manager's thread runs). The finaliser deletes the objects.
// When the service port or a data listen port cannot be bound (in use, out of range), the
// event loop ends with kStartupFailureStatus as soon as it runs.
class HELM_SERVICEMGR_EXPORT ServiceManager : public QObject
{
    Q_OBJECT

public:
    // The process's exit status when a service or data port cannot be bound.
    static constexpr int kStartupFailureStatus = 1;

    static ServiceManager* instance();

    // The in-process server object (instance type 2) of `service`/`interface`, or null.
    // Any thread.
    ServiceInterface* findServer(const QString& service, const QString& interface) const;
    // Every object created in the role `type`, in registration order. Any thread.
    QList<QObject*> instances(ServiceInstanceType type) const;

    // The port the service transport listens on (the kernel's choice when configured as 0),
    // or 0 when nothing is served. Any thread.
    int servicePort() const;
    // The request statistics of one served interface (zero when it is not served). Any thread.
    RequestStatisticsSnapshot statistics(const QString& interface) const;

    // Main thread: stops the transport and deletes the created objects (run by the finaliser).
    void shutdown();

private:
    struct Instance
    {
        ServiceRegistration registration;
        QObject* object;
    };

    ServiceManager();
    ~ServiceManager() override;

    // False when a thread the instances need could not be started (logged).
    bool createRegisteredInstances();
    QObject* placeInstance(const ServiceRegistration& registration);
    QObject* createOnPublisherThread(const QMetaObject* metaObject);
    bool startTransport();
    bool startDataMessageReceiver();
    void exitAfterStartupFailure();

    mutable std::mutex mMutex;
    std::vector<Instance> mInstances;
    std::unique_ptr<HttpServiceTransport> mTransport;
    std::unique_ptr<TThread> mPublisherThread;
    // Lives on the SharedMemoryDataManager's thread and offers data messages to the listeners.
    QObject* mDataReceiver = nullptr;
};
