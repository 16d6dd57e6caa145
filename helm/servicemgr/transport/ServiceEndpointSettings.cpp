#include "ServiceEndpointSettings.h"

#include "ConfigIntValue.h"
#include "ConfigStringValue.h"

namespace {

ConfigStringValue ServiceAddress(QStringLiteral("framework/service_address"), QStringLiteral("127.0.0.1"),
                                 QStringLiteral("address the HTTP service transport listens on (and clients call)"));
ConfigIntValue ServicePort(QStringLiteral("framework/service_port"), 4570,
                           QStringLiteral("port of the HTTP service transport (0: any free port, named in the log)"));

} // namespace

QString ServiceEndpointSettings::address()
{
    return ServiceAddress.value();
}

int ServiceEndpointSettings::port()
{
    return ServicePort.value();
}

bool ServiceEndpointSettings::portIsInteger(QString* stored)
{
    return ServicePort.isInteger(stored);
}
