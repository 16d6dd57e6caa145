#include "StartupProbe.h"

#include "CenterDisplayServiceDataValues.h"
#include "ServiceManagerRegistrar.h"

#include <cstdio>

static ServiceManagerRegistrar regStartupProbe(QStringLiteral("DataHarness"), QStringLiteral("StartupProbe"),
                                               &StartupProbe::staticMetaObject, ServiceTypeProxy, QStringList());

StartupProbe::StartupProbe()
{
    std::printf("probe %s %s\n", qPrintable(GUI_audioReady.toLogString()), qPrintable(GUI_navLanguage.toLogString()));
    std::fflush(stdout);
}
