#pragma once

#include "HelmUtilsExport.h"

#include <QString>
#include <QThread>

// A named QThread: the OS thread carries the name (as far as the kernel's 15 characters
// allow), so it shows in ps, top and debuggers.
// `stopOnDestroy`: the destructor asks the event loop to quit and waits for the thread,
// so an owner may simply delete a running TThread.
class HELM_UTILS_EXPORT TThread : public QThread
{
    Q_OBJECT

public:
    explicit TThread(const QString& name, bool stopOnDestroy = true, QObject* parent = nullptr);
    ~TThread() override;

    // Any thread but this one: quit the event loop and wait for run() to return.
    void stop();

private:
    bool mStopOnDestroy;
};
