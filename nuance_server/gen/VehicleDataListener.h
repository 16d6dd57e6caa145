#pragma once

// Hand-maintained in the shape generated for the Vehicle description: see README.md.

#include "GeneratedDataListener.h"

// Mirrors the data values that the vehicle service broadcasts.
class VehicleDataListener : public GeneratedDataListener
{
    Q_OBJECT

public:
    static constexpr quint32 kSignature = 0x2D968419;
    static constexpr quint32 kVehicleConfig = 0x1DA57A08;

    Q_INVOKABLE VehicleDataListener();
};
