#pragma once

#include "Vehicle.h"

// Layer between the vehicle skeleton and an implementation; adds nothing.
class VehicleImplBase : public Vehicle
{
    Q_OBJECT

public:
    explicit VehicleImplBase(ServiceInstanceType type);
    ~VehicleImplBase() override;
};
