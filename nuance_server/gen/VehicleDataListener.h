#pragma once

// Hand-maintained in the shape generated for the Vehicle description: see README.md.

#include "GeneratedDataListener.h"

// Mirrors the data values that the vehicle service broadcasts.
class VehicleDataListener : public GeneratedDataListener
{
    Q_OBJECT

public:
    static constexpr quint32 kSignature = 0x2D968419;
    static constexpr quint32 kVehicleVolatile2 = 0xFBC7A644;
    static constexpr quint32 kVehicleAssistStatus = 0xBF038AC4;
    static constexpr quint32 kVehiclePowerStatus = 0x5ED393C2;
    static constexpr quint32 kVehicleStableBasics = 0xE7A0FB4E;
    static constexpr quint32 kVehicle = 0x35F77152;
    static constexpr quint32 kVehicleSecurity = 0x348AD7EC;
    static constexpr quint32 kVehicleConfig = 0x1DA57A08;

    Q_INVOKABLE VehicleDataListener();
};
