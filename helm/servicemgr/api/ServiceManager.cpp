#include "ServiceManager.h"

#include "ConfigIntValue.h"
#include "DataReceiverSetup.h"
#include "HttpServiceTransport.h"
#include "LogLevel.h"
#include "Logger.h"
#include "ServiceEndpointSettings.h"
#include "ServiceInterface.h"
#include "SharedMemoryDataManager.h"
#include "SingletonCleanup.h"
#include "TThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>

namespace {

// 0 or less would refuse every request that has a body.
ConfigIntValue MaxRequestBytes(QStringLiteral("framework/max_request_bytes"), 65536,
                               QStringLiteral("larger request bodies are refused with 413"), 1);

// Service objects go first at shutdown: no request may reach an object that is being
// torn down, and nothing they call may be gone yet.
constexpr int kCleanupOrder = 0;

std::atomic<ServiceManager*> gInstance{nullptr};

QString describe(const ServiceRegistration& registration)
{
    return QStringLiteral("%1 (%2/%3, type %4)")
        .arg(QString::fromLatin1(registration.metaObject ? registration.metaObject->className() : "?"),
             registration.service, registration.interface)
        .arg(registration.type);
}

} // namespace

ServiceManager::ServiceManager() = default;

ServiceManager::~ServiceManager() = default;

ServiceManager* ServiceManager::instance()
{
    if (ServiceManager* existing = gInstance.load(std::memory_order_acquire))
        return existing;
    static std::recursive_mutex creation;
    std::lock_guard<std::recursive_mutex> lock(creation);
    if (ServiceManager* existing = gInstance.load(std::memory_order_acquire))
        return existing;
    // Published before the objects are created, so that their constructors may ask for it.
    // Kept until exit; the finaliser empties it.
    auto* manager = new ServiceManager;
    gInstance.store(manager, std::memory_order_release);
    SingletonCleanup::registerForCleanup(kCleanupOrder, [manager] { manager->shutdown(); });
    // A thread or a port that cannot be had ends start-up: a process that cannot be reached
    // must not run on as if it could. The first failure is the one "ERROR" line; nothing else
    // is started.
    if (!manager->createRegisteredInstances() || !manager->startTransport() || !manager->startDataMessageReceiver())
        manager->exitAfterStartupFailure();
    return manager;
}

bool ServiceManager::createRegisteredInstances()
{
    for (const ServiceRegistration& registration : ServiceManagerRegistrar::registrations()) {
        QObject* object = placeInstance(registration);
        if (mPublisherThread && !mPublisherThread->isRunning())
            return false;
        if (!object) {
            Logger::log(this,
                        QStringLiteral("cannot create %1: no invokable default constructor")
                            .arg(describe(registration)),
                        LogLevel::Error);
            continue;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        mInstances.push_back(Instance{registration, object});
    }
    return true;
}

QObject* ServiceManager::placeInstance(const ServiceRegistration& registration)
{
    if (!registration.metaObject)
        return nullptr;
    switch (registration.type) {
    case ServiceTypeDataListener: {
        QObject* object = registration.metaObject->newInstance();
        if (object)
            object->moveToThread(SharedMemoryDataManager::instance());
        return object;
    }
    case ServiceTypeDataPublisher:
        return createOnPublisherThread(registration.metaObject);
    case ServiceTypeProxy:
    case ServiceTypeImplementation:
    default:
        return registration.metaObject->newInstance();
    }
}

QObject* ServiceManager::createOnPublisherThread(const QMetaObject* metaObject)
{
    if (!mPublisherThread) {
        mPublisherThread = std::make_unique<TThread>(QStringLiteral("data_publisher"), true);
        TThread::startOrReport(*mPublisherThread, mPublisherThread->objectName());
    }
    // The blocking call below would wait for ever for a thread that never started.
    if (!mPublisherThread->isRunning())
        return nullptr;
    // Constructed there, so that timers and sockets made by the constructor belong to it.
    auto* anchor = new QObject;
    anchor->moveToThread(mPublisherThread.get());
    QObject* created = nullptr;
    QMetaObject::invokeMethod(
        anchor, [&created, metaObject] { created = metaObject->newInstance(); }, Qt::BlockingQueuedConnection);
    anchor->deleteLater();
    return created;
}

bool ServiceManager::startDataMessageReceiver()
{
    bool started = true;
    mDataReceiver = createDataMessageReceiver(instances(ServiceTypeDataListener), SharedMemoryDataManager::instance(),
                                              &started);
    return started;
}

void ServiceManager::exitAfterStartupFailure()
{
    // The event loop is not running yet; its first pass ends it, and the finaliser runs as
    // after any other end of the loop.
    QCoreApplication* application = QCoreApplication::instance();
    if (application)
        QMetaObject::invokeMethod(
            application, [] { QCoreApplication::exit(kStartupFailureStatus); }, Qt::QueuedConnection);
}

bool ServiceManager::startTransport()
{
    std::vector<Instance> servers;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const Instance& instance : mInstances) {
            if (instance.registration.type == ServiceTypeImplementation)
                servers.push_back(instance);
        }
    }
    if (servers.empty())
        return true;
    // A port that cannot be read has no safe default: another port is no service at all.
    QString unreadable;
    if (!ServiceEndpointSettings::portIsInteger(&unreadable)) {
        Logger::log(this, QStringLiteral("setting framework/service_port: '%1' is not a port number").arg(unreadable),
                    LogLevel::Error);
        return false;
    }
    mTransport = std::make_unique<HttpServiceTransport>();
    for (const Instance& instance : servers) {
        auto* server = qobject_cast<ServiceInterface*>(instance.object);
        if (!server) {
            Logger::log(this,
                        QStringLiteral("%1 is not a ServiceInterface; it is not served")
                            .arg(describe(instance.registration)),
                        LogLevel::Error);
            continue;
        }
        const QStringList names = instance.registration.names.isEmpty() ? QStringList(instance.registration.interface)
                                                                        : instance.registration.names;
        for (const QString& name : names)
            mTransport->addServer(name, server);
    }
    return mTransport->start(ServiceEndpointSettings::address(), ServiceEndpointSettings::port(),
                             MaxRequestBytes.value());
}

int ServiceManager::servicePort() const
{
    return mTransport ? mTransport->port() : 0;
}

RequestStatisticsSnapshot ServiceManager::statistics(const QString& interface) const
{
    return mTransport ? mTransport->statistics(interface) : RequestStatisticsSnapshot();
}

ServiceInterface* ServiceManager::findServer(const QString& service, const QString& interface) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const Instance& instance : mInstances) {
        if (instance.registration.type == ServiceTypeImplementation && instance.registration.service == service
            && instance.registration.interface == interface)
            return qobject_cast<ServiceInterface*>(instance.object);
    }
    return nullptr;
}

QList<QObject*> ServiceManager::instances(ServiceInstanceType type) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    QList<QObject*> found;
    for (const Instance& instance : mInstances) {
        if (instance.registration.type == type)
            found << instance.object;
    }
    return found;
}

void ServiceManager::shutdown()
{
    if (mTransport)
        mTransport->stop();
    if (mDataReceiver) {
        // Gone before the listeners it calls, which its thread deletes after it.
        mDataReceiver->deleteLater();
        mDataReceiver = nullptr;
    }
    std::vector<Instance> instances;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        instances.swap(mInstances);
    }
    for (auto it = instances.rbegin(); it != instances.rend(); ++it) {
        QObject* object = it->object;
        if (object->thread() == QThread::currentThread())
            delete object;
        else
            object->deleteLater(); // its thread deletes it when it stops
    }
    if (mPublisherThread)
        mPublisherThread->stop();
    mTransport.reset();
}
