#pragma once

#include "ServiceInterface.h"

#include <QStringList>

#include <atomic>
#include <mutex>

// A server object whose methods show how the transport delivers and answers:
//   echo      answers the arguments as JSON, reports every name as ignored; result headers
//             X-Probe: echoed and one that would break its line
//   record    notes argument "id" in handled()
//   hold      notes "id", then blocks this thread until release() (or 30 s)
//   nested    notes "id", then runs a nested event loop until release()
//   deferred  answers from a timer after the handler has returned
//   silent    returns without answering
//   notimpl   error 5, result header X-Probe: refused
//   greet     notes "id"; declared invokable with an argument, so GET is refused for it
//   ServiceStatus  the request statistics as JSON
//   anything else  error 3 (the base class)
class ProbeService : public ServiceInterface
{
    Q_OBJECT

public:
    ProbeService();

    void processRequest(ServiceCallContext* ctx) override;
    void ServiceStatus(ServiceCallContext* ctx) override;
    Q_INVOKABLE void greet(const QString& name, ServiceCallContext* ctx);

    QStringList handled() const;
    void release() { mRelease = true; }

    std::atomic<bool> holding{false};
    std::atomic<int> reentered{0};

private:
    void note(ServiceCallContext* ctx);

    mutable std::mutex mMutex;
    QStringList mHandled;
    std::atomic<bool> mRelease{false};
    int mDepth = 0;
};
