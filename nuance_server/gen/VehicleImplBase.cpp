#include "VehicleImplBase.h"

VehicleImplBase::VehicleImplBase(ServiceInstanceType type)
    : Vehicle(type)
{
}

VehicleImplBase::~VehicleImplBase() = default;
