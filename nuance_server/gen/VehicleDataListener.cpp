// Hand-maintained in the shape generated for the Vehicle description: see README.md.
// Every message of the service is known, so that each one the vehicle broadcasts keeps the
// listener current; only the values this service uses are generated, and the other
// elements are checked for their count but not written.

#include "VehicleDataListener.h"

#include "ServiceManagerRegistrar.h"
#include "VehicleDataValues.h"

static ServiceManagerRegistrar regVehicleDataListener(QStringLiteral("VehicleService"), QStringLiteral("Vehicle"),
                                                      &VehicleDataListener::staticMetaObject, ServiceTypeDataListener,
                                                      QStringList());

namespace {

GeneratedDataListener::Description description()
{
    GeneratedDataListener::Description d;
    d.interface = QStringLiteral("Vehicle");
    d.service = QStringLiteral("VehicleService");
    d.signature = VehicleDataListener::kSignature;
    d.lowFrequencyLimitMs = 3000;
    d.otherPortLimitMs = 750;
    d.timeoutText = QStringLiteral("Missing UDP data values for interface Vehicle");
    d.messages = {
        {VehicleDataListener::kVehicleVolatile2, "VehicleVolatile2", 41, 250, false, {}},
        {VehicleDataListener::kVehicleAssistStatus, "VehicleAssistStatus", 7, 2000, true, {}},
        {VehicleDataListener::kVehiclePowerStatus, "VehiclePowerStatus", 11, 500, false, {}},
        {VehicleDataListener::kVehicleStableBasics, "VehicleStableBasics", 22, 2000, false, {}},
        {VehicleDataListener::kVehicle, "Vehicle", 146, 2000, false, {}},
        {VehicleDataListener::kVehicleSecurity, "VehicleSecurity", 1, 10000, false, {}},
        {VehicleDataListener::kVehicleConfig, "VehicleConfig", 116, 1000, false,
         {
             {28, &VAPI_navigationMapRegion, true, false},
             {38, &VAPI_countryCode, true, false},
         }},
    };
    return d;
}

} // namespace

VehicleDataListener::VehicleDataListener()
    : GeneratedDataListener(description())
{
}
