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
    d.signature = VehicleMessages::kSignature;
    d.lowFrequencyLimitMs = 3000;
    d.otherPortLimitMs = 750;
    d.timeoutText = QStringLiteral("Missing UDP data values for interface Vehicle");
    using namespace VehicleMessages;
    // clang-format off
    d.messages = {
        {kVehicleVolatile2, 250, false, {}},
        {kVehicleAssistStatus, 2000, true, {}},
        {kVehiclePowerStatus, 500, false, {}},
        {kVehicleStableBasics, 2000, false, {}},
        {kVehicle, 2000, false, {}},
        {kVehicleSecurity, 10000, false, {}},
        {kVehicleConfig, 1000, false,
         {
             {kVAPI_navigationMapRegion.index, &VAPI_navigationMapRegion, true, false},
             {kVAPI_countryCode.index, &VAPI_countryCode, true, false},
         }},
    };
    // clang-format on
    return d;
}

} // namespace

VehicleDataListener::VehicleDataListener()
    : GeneratedDataListener(description())
{
}
