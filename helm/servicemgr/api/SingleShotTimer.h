#pragma once

#include "HelmServiceMgrExport.h"

#include <QTimer>

// A rate limiter: invokeSingleShot() arms the timer for one interval unless it is armed
// already, so a burst of calls within one interval leads to one timeout().
class HELM_SERVICEMGR_EXPORT SingleShotTimer : public QTimer
{
    Q_OBJECT

public:
    explicit SingleShotTimer(QObject* parent = nullptr);

    // Any thread: called on another thread than the timer's, the arming is handed to the
    // timer's own thread.
    void invokeSingleShot();
};
