// Hand-maintained in the shape generated for the CenterDisplayService description: see README.md.
// Only the messages that carry values this service uses are generated; the others are
// answered as unknown.

#include "CenterDisplayServiceDataListener.h"

#include "CenterDisplayServiceDataValues.h"
#include "ServiceManagerRegistrar.h"

static ServiceManagerRegistrar regCenterDisplayServiceDataListener(QStringLiteral("CenterDisplay"),
                                                                   QStringLiteral("CenterDisplayService"),
                                                                   &CenterDisplayServiceDataListener::staticMetaObject,
                                                                   ServiceTypeDataListener, QStringList());

namespace {

GeneratedDataListener::Description description()
{
    GeneratedDataListener::Description d;
    d.interface = QStringLiteral("CenterDisplayService");
    d.service = QStringLiteral("CenterDisplay");
    d.signature = CenterDisplayServiceMessages::kSignature;
    d.lowFrequencyLimitMs = 3000;
    d.otherPortLimitMs = 1500;
    d.timeoutText = QStringLiteral("Missing UDP data values for interface CenterDisplayService");
    using namespace CenterDisplayServiceMessages;
    // clang-format off
    d.messages = {
        {kGUIOptions, 1000, false,
         {
             {kGUI_language.index, &GUI_language, true, false},
             {kGUI_navLanguage.index, &GUI_navLanguage, true, false},
             {kGUI_logLocationData.index, &GUI_logLocationData, true, false},
         }},
        {kGUIData, 1000, false,
         {
             {kGUI_navMountStatus.index, &GUI_navMountStatus, false, false},
         }},
        {kGUIRunState, 5000, false,
         {
             {kGUI_audioReady.index, &GUI_audioReady, true, false},
         }},
    };
    // clang-format on
    return d;
}

} // namespace

CenterDisplayServiceDataListener::CenterDisplayServiceDataListener()
    : GeneratedDataListener(description())
{
}
