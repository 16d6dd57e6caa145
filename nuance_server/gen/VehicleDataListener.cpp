// Hand-maintained in the shape generated for the Vehicle description: see README.md.
// Only the messages that carry values this service uses are generated; the others are
// answered as unknown.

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
