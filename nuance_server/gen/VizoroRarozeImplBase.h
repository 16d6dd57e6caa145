#pragma once

#include "VizoroRaroze.h"

// Layer between the skeleton and the hand-written implementation; adds nothing.
class VizoroRarozeImplBase : public VizoroRaroze
{
    Q_OBJECT

public:
    explicit VizoroRarozeImplBase(ServiceInstanceType type);
    ~VizoroRarozeImplBase() override;
};
