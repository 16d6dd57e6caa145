#pragma once

#include "LogLimiter.h"
#include "ServiceCallContext.h"
#include "ServiceInterface.h"

// Completion signals of the service, ending with a null marker.
extern const char* VizoroRaroze_signals[];

// Skeleton of the "VizoroRaroze" service (interface "VizoroRaroze"):
//   "sayText"       argument "text" (string), empty answer;
//   "ServiceStatus" no arguments, JSON answer ("application/json").
// Server side: the framework calls processRequest() on the main thread; an implementation
// overrides sayText(). Client side: proxy(), sayText() on a proxy, asyncSayText(), with the
// answer coming back through processResponse().
class VizoroRaroze : public ServiceInterface
{
    Q_OBJECT

public:
    explicit VizoroRaroze(ServiceInstanceType type);
    ~VizoroRaroze() override;

    // The service object in this process, or null.
    static VizoroRaroze* server();
    // server() when there is one, else a new proxy owned by the caller.
    static VizoroRaroze* proxy();

    void processRequest(ServiceCallContext* ctx) override;
    void processResponse(ServiceCallContext* ctx) override;
    int timeout(QString method) override;
    int netStatsCategory(const QString& method) override;
    bool methodExists(QString method) override;
    void ServiceStatus(ServiceCallContext* ctx) override;
    // Invokable so the framework can see from the meta-object that it takes arguments.
    Q_INVOKABLE virtual void sayText(const QString& text, ServiceCallContext* ctx);

    ServiceCallContext* asyncSayText(const QString& text, void* userData = nullptr, bool reserved = false);

    using ServiceInterface::connectCompletedSignals;
    bool connectCompletedSignals(QObject* receiver);

    void processSayTextRequest(ServiceCallContext* ctx);
    void sendSayTextResponse(ServiceCallContext* ctx);
    void processSayTextResponse(ServiceCallContext* ctx);

protected:
    Q_SIGNAL void sayTextCompleted(ServiceCallContext* ctx);

private:
    // "Invalid method name": any caller can repeat it at will, so each name is logged in
    // full once, then counted in summary lines.
    void logInvalidMethod(const QString& method);

    LogLimiter mInvalidMethodLog{this};
};
