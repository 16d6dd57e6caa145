// Hand-maintained in the shape generated for the CenterDisplayService description: see README.md.
// Only the messages that carry values this service uses are generated; the others are
// answered as unknown.

#include "CenterDisplayServiceDataListener.h"

#include "CenterDisplayServiceDataValues.h"
#include "ServiceManagerRegistrar.h"

static ServiceManagerRegistrar regCenterDisplayServiceDataListener(
    QStringLiteral("CenterDisplay"), QStringLiteral("CenterDisplayService"),
    &CenterDisplayServiceDataListener::staticMetaObject, ServiceTypeDataListener, QStringList());

namespace {

GeneratedDataListener::Description description()
{
    GeneratedDataListener::Description d;
    d.interface = QStringLiteral("CenterDisplayService");
    d.service = QStringLiteral("CenterDisplay");
    d.signature = CenterDisplayServiceDataListener::kSignature;
    d.lowFrequencyLimitMs = 3000;
    d.otherPortLimitMs = 1500;
    d.timeoutText = QStringLiteral("Missing UDP data values for interface CenterDisplayService");
    d.messages = {
        {CenterDisplayServiceDataListener::kGUIOptions, "GUIOptions", 185, 1000, false,
         {
             {40, &GUI_language, true, false},
             {41, &GUI_navLanguage, true, false},
             {57, &GUI_logLocationData, true, false},
         }},
        {CenterDisplayServiceDataListener::kGUIData, "GUIData", 88, 1000, false,
         {
             {27, &GUI_navMountStatus, false, false},
         }},
        {CenterDisplayServiceDataListener::kGUIRunState, "GUIRunState", 37, 5000, false,
         {
             {0, &GUI_audioReady, true, false},
         }},
    };
    return d;
}

} // namespace

CenterDisplayServiceDataListener::CenterDisplayServiceDataListener()
    : GeneratedDataListener(description())
{
}
