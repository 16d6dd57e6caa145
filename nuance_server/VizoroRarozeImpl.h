#pragma once

#include "VizoroRarozeImplBase.h"

// The "VizoroRaroze" service: hands each text to the voice engine. Created once by the
// service manager (regVizoroRarozeImpl); requests arrive on the main thread.
class VizoroRarozeImpl : public VizoroRarozeImplBase
{
    Q_OBJECT

public:
    Q_INVOKABLE VizoroRarozeImpl();
    ~VizoroRarozeImpl() override;

    // Returns when the engine has spoken the text (or could not); the framework answers the
    // call then, with the outcome in the header X-Speech.
    void sayText(const QString& text, ServiceCallContext* context) override;
};
