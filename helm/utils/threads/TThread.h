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

    // Starts `thread`; when the system gives no thread (the process or its control group is
    // out of tasks), logs one "ERROR" line naming it and returns false. QThread::start()
    // only warns, and a blocking call queued to the thread would then wait for ever.
    static bool startOrReport(QThread& thread, const QString& name,
                              QThread::Priority priority = QThread::InheritPriority);

private:
    bool mStopOnDestroy;
};
