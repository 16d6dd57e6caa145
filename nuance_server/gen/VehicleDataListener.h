#pragma once

// Hand-maintained in the shape generated for the Vehicle description: see README.md.

#include "GeneratedDataListener.h"
#include "VehicleMessages.h"

// Mirrors the data values that the vehicle service broadcasts.
class VehicleDataListener : public GeneratedDataListener
{
    Q_OBJECT

public:
    static constexpr quint32 kSignature = VehicleMessages::kSignature;
    static constexpr quint32 kVehicleVolatile2 = VehicleMessages::kVehicleVolatile2.number;
    static constexpr quint32 kVehicleAssistStatus = VehicleMessages::kVehicleAssistStatus.number;
    static constexpr quint32 kVehiclePowerStatus = VehicleMessages::kVehiclePowerStatus.number;
    static constexpr quint32 kVehicleStableBasics = VehicleMessages::kVehicleStableBasics.number;
    static constexpr quint32 kVehicle = VehicleMessages::kVehicle.number;
    static constexpr quint32 kVehicleSecurity = VehicleMessages::kVehicleSecurity.number;
    static constexpr quint32 kVehicleConfig = VehicleMessages::kVehicleConfig.number;

    Q_INVOKABLE VehicleDataListener();
};
