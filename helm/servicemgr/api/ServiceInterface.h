#pragma once

#include "HelmServiceMgrExport.h"

#include "ServiceCallContext.h"
#include "ServiceTypes.h"

#include <QObject>
#include <QString>

// Base of every generated service class, on both sides of a call.
// - As a server object (instance type 2) the framework hands it each request with
//   processRequest(), on the thread the object lives on, one request at a time.
// - As a proxy (instance type 0) execute() sends a call to the service's process and the
//   answer comes back through processResponse().
class HELM_SERVICEMGR_EXPORT ServiceInterface : public QObject
{
    Q_OBJECT

public:
    ServiceInterface(const QString& service, const QString& interface, ServiceInstanceType type,
                     QObject* parent = nullptr);
    ~ServiceInterface() override;

    virtual void processRequest(ServiceCallContext* ctx);
    virtual void processResponse(ServiceCallContext* ctx);
    // Time limit in ms a client allows for reaching the service with a call of `method`.
    virtual int timeout(QString method);
    virtual int netStatsCategory(const QString& method);
    virtual bool methodExists(QString method);
    // Free text that ServiceStatus reports as "info".
    virtual QString serviceStatusInfo();
    virtual void ServiceStatus(ServiceCallContext* ctx);

    // Sends the call described by `ctx`. A proxy sends it to the service's process; a
    // synchronous call returns when the answer is in `ctx` (after processResponse), an
    // asynchronous one at once. On a server object in this process the call is handed to
    // processRequest directly (synchronous) or through the event loop (asynchronous).
    void execute(ServiceCallContext* ctx);

    // Connects each completion signal in the null-terminated `signatures` to the slot or
    // signal of the same signature on `receiver`. True when every one was connected.
    bool connectCompletedSignals(QObject* receiver, const char** signatures);

    const QString& serviceName() const { return mService; }
    const QString& interfaceName() const { return mInterface; }
    ServiceInstanceType instanceType() const { return mType; }

private:
    QString mService;
    QString mInterface;
    ServiceInstanceType mType;
};
