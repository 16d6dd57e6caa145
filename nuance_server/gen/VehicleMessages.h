#pragma once

// Hand-maintained in the shape generated for the Vehicle description: see README.md.

#include "DataMessageTable.h"

// The messages of the vehicle service: all of them, as the listener knows every one.
namespace VehicleMessages {

constexpr std::uint32_t kSignature = 0x2D968419;

constexpr DataMessageInfo kVehicleVolatile2{0xFBC7A644, "VehicleVolatile2", 41};
constexpr DataMessageInfo kVehicleAssistStatus{0xBF038AC4, "VehicleAssistStatus", 7};
constexpr DataMessageInfo kVehiclePowerStatus{0x5ED393C2, "VehiclePowerStatus", 11};
constexpr DataMessageInfo kVehicleStableBasics{0xE7A0FB4E, "VehicleStableBasics", 22};
constexpr DataMessageInfo kVehicle{0x35F77152, "Vehicle", 146};
constexpr DataMessageInfo kVehicleSecurity{0x348AD7EC, "VehicleSecurity", 1};
constexpr DataMessageInfo kVehicleConfig{0x1DA57A08, "VehicleConfig", 116};

constexpr DataMessageInfo kMessages[] = {
    kVehicleVolatile2, kVehicleAssistStatus, kVehiclePowerStatus, kVehicleStableBasics,
    kVehicle,          kVehicleSecurity,     kVehicleConfig,
};

constexpr DataElementInfo kVAPI_navigationMapRegion{kVehicleConfig.number, 28, "VAPI_navigationMapRegion"};
constexpr DataElementInfo kVAPI_countryCode{kVehicleConfig.number, 38, "VAPI_countryCode"};

constexpr DataElementInfo kElements[] = {kVAPI_navigationMapRegion, kVAPI_countryCode};

} // namespace VehicleMessages
