#pragma once

#include "ServiceCallContext.h"

#include <QObject>
#include <QPointer>

// Receives sayTextCompleted through connectCompletedSignals (a slot of the same signature).
class CompletionReceiver : public QObject
{
    Q_OBJECT

public:
    int completions = 0;
    SvcError error = SvcNoError;
    QPointer<ServiceCallContext> last;

public slots:
    void sayTextCompleted(ServiceCallContext* ctx)
    {
        ++completions;
        error = ctx->error();
        last = ctx;
    }
};
