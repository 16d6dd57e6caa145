#include "VizoroRarozeImplBase.h"

VizoroRarozeImplBase::VizoroRarozeImplBase(ServiceInstanceType type)
    : VizoroRaroze(type)
{
}

VizoroRarozeImplBase::~VizoroRarozeImplBase() = default;
