#include "CenterDisplayServiceDataListener.h"
#include "CenterDisplayServiceDataValues.h"
#include "DataValue"
#include "TestSupport.h"
#include "VehicleDataListener.h"
#include "VehicleDataValues.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

QVector<QVariant> elements(int count, const QMap<int, QVariant>& set = {})
{
    QVector<QVariant> values(count);
    for (auto it = set.constBegin(); it != set.constEnd() && it.key() < count; ++it)
        values[it.key()] = it.value();
    return values;
}

constexpr quint32 kCenterSignature = CenterDisplayServiceDataListener::kSignature;
constexpr quint32 kVehicleSignature = VehicleDataListener::kSignature;

} // namespace

TEST(DataListeners, BroadcastSettingsOfTheMirroredValues)
{
    CenterDisplayServiceDataListener center;
    VehicleDataListener vehicle;
    struct Case
    {
        const DataValue* value;
        const char* service;
        int period;
        bool latched;
    };
    const Case cases[] = {
        {&GUI_language, "CenterDisplay", 1000, true},
        {&GUI_navLanguage, "CenterDisplay", 1000, true},
        {&GUI_logLocationData, "CenterDisplay", 1000, true},
        {&GUI_navMountStatus, "CenterDisplay", 1000, false},
        {&GUI_audioReady, "CenterDisplay", 5000, true},
        {&VAPI_navigationMapRegion, "VehicleService", 1000, true},
        {&VAPI_countryCode, "VehicleService", 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value->name().toStdString());
        EXPECT_EQ(c.value->broadcastService(), c.service);
        EXPECT_EQ(c.value->broadcastPeriod(), c.period);
        EXPECT_EQ(c.value->isLatched(), c.latched);
        EXPECT_FALSE(c.value->isProtected());
    }
}

TEST(DataListeners, GoodMessagesWriteTheirMappedElements)
{
    CenterDisplayServiceDataListener center;
    VehicleDataListener vehicle;
    LogCapture log;
    QSignalSpy countryChanged(&VAPI_countryCode, &DataValue::valueChanged);

    EXPECT_TRUE(center.processDataMessage(CenterDisplayServiceDataListener::kGUIOptions, kCenterSignature,
                                          elements(185, {{40, "French"}, {41, 42}, {57, true}, {184, "ignored"}}),
                                          1000));
    EXPECT_EQ(GUI_language.value(), CenterDisplayService::Language::French);
    EXPECT_EQ(GUI_navLanguage.value(), CenterDisplayService::Language::German);
    EXPECT_TRUE(GUI_navLanguage.isValid());
    EXPECT_TRUE(GUI_logLocationData.value());

    EXPECT_TRUE(center.processDataMessage(CenterDisplayServiceDataListener::kGUIData, kCenterSignature,
                                          elements(88, {{27, 1}}), 1001));
    EXPECT_EQ(GUI_navMountStatus.toString(), "Succeeded");
    EXPECT_TRUE(center.processDataMessage(CenterDisplayServiceDataListener::kGUIRunState, kCenterSignature,
                                          elements(37, {{0, true}}), 1002));
    EXPECT_TRUE(GUI_audioReady.value());
    EXPECT_EQ(center.goodMessageCount(), 3u);
    EXPECT_EQ(center.lastMessageTime(), 1002);

    EXPECT_TRUE(vehicle.processDataMessage(VehicleDataListener::kVehicleConfig, kVehicleSignature,
                                           elements(116, {{28, "EU"}, {38, 17230}}), 2000));
    EXPECT_EQ(VAPI_countryCode.toString(), "CN");
    EXPECT_EQ(VAPI_countryCode.pendingValue(), Vehicle::CountryCode::CN);
    EXPECT_EQ(VAPI_navigationMapRegion.pendingValue(), Vehicle::NavigationMapRegion::EU);
    EXPECT_EQ(countryChanged.count(), 1);

    // An element of the wrong type is the data value's business; the message still counts.
    EXPECT_TRUE(vehicle.processDataMessage(VehicleDataListener::kVehicleConfig, kVehicleSignature,
                                           elements(116, {{28, QVariantList{1}}, {38, 17230}}), 2001));
    EXPECT_FALSE(VAPI_navigationMapRegion.isValid());
    EXPECT_EQ(countryChanged.count(), 1) << "an unchanged value is not announced again";
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(DataListeners, RejectedMessagesWriteNothing)
{
    CenterDisplayServiceDataListener center;
    VehicleDataListener vehicle;
    EXPECT_TRUE(vehicle.processDataMessage(VehicleDataListener::kVehicleConfig, kVehicleSignature,
                                           elements(116, {{38, "DE"}}), 500));
    GUI_navLanguage.setValue(QVariant("Italian"), true);
    LogCapture log;

    struct Case
    {
        ServiceDataListener* listener;
        quint32 number;
        quint32 signature;
        int count;
        const char* line;
    };
    const Case cases[] = {
        {&vehicle, VehicleDataListener::kVehicleConfig, 0, 116,
         "WARN VehicleDataListener: Bad signature hash for inbound data for Vehicle:VehicleConfig"},
        {&center, CenterDisplayServiceDataListener::kGUIOptions, kCenterSignature, 184,
         "WARN CenterDisplayServiceDataListener: Data message element count mismatch for "
         "CenterDisplayService:GUIOptions"},
        {&center, CenterDisplayServiceDataListener::kGUIOptions, kCenterSignature, 186,
         "WARN CenterDisplayServiceDataListener: Data message element count mismatch for "
         "CenterDisplayService:GUIOptions"},
        {&center, VehicleDataListener::kVehicleConfig, kVehicleSignature, 116, nullptr},
        {&vehicle, 0xBF038AC4, kVehicleSignature, 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "unknown message");
        const quint64 bad = c.listener->badMessageCount();
        const int lines = log.lines().size();
        EXPECT_FALSE(c.listener->processDataMessage(c.number, c.signature,
                                                    elements(c.count, {{38, 17230}, {41, "French"}}), 900));
        if (c.line) {
            EXPECT_EQ(log.lines().value(lines), c.line);
            EXPECT_EQ(c.listener->badMessageCount(), bad + 1);
        } else {
            EXPECT_EQ(log.lines().size(), lines);
            EXPECT_EQ(c.listener->badMessageCount(), bad);
        }
    }
    EXPECT_EQ(VAPI_countryCode.toString(), "DE");
    EXPECT_EQ(GUI_navLanguage.value(), CenterDisplayService::Language::Italian);
    EXPECT_EQ(vehicle.lastMessageTime(), 500) << "a rejected message leaves the last message time";
}

TEST(DataListeners, TimeOutOncePerOutageAtTheLimitsOfEachPort)
{
    struct Case
    {
        bool vehicle;
        ServicePort port;
        int defaultWait;
        long long quietAt; // the last check that times nothing out
    };
    const Case cases[] = {
        {false, ServicePortDefault, 0, 1500},       {false, ServicePortLowFrequency, 0, 3000},
        {false, ServicePortDefault, 5000, 5000},    {false, ServicePortLowFrequency, 5000, 5000},
        {true, ServicePortDefault, 0, 750},         {true, ServicePortLowFrequency, 0, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.vehicle ? "vehicle" : "centre display") << " port " << c.port
                                        << " wait " << c.defaultWait);
        CenterDisplayServiceDataListener center;
        VehicleDataListener vehicle;
        GeneratedDataListener& listener = c.vehicle ? static_cast<GeneratedDataListener&>(vehicle) : center;
        listener.setDefaultWaitTime(c.defaultWait);
        const QString line = c.vehicle ? "ERROR VehicleDataListener: Missing UDP data values for interface Vehicle"
                                       : "ERROR CenterDisplayServiceDataListener: Missing UDP data values for "
                                         "interface CenterDisplayService";
        DataValue& watched = c.vehicle ? static_cast<DataValue&>(VAPI_countryCode) : GUI_audioReady;
        LogCapture log;

        listener.checkOutOfDate(1000000, c.port);
        EXPECT_TRUE(log.lines().isEmpty()) << "nothing times out before the first message";

        const long long t = 10000;
        if (c.vehicle)
            ASSERT_TRUE(vehicle.processDataMessage(VehicleDataListener::kVehicleConfig, kVehicleSignature,
                                                   elements(116, {{38, "FR"}}), t));
        else
            ASSERT_TRUE(center.processDataMessage(CenterDisplayServiceDataListener::kGUIRunState, kCenterSignature,
                                                  elements(37, {{0, true}}), t));
        ASSERT_TRUE(watched.isValid());

        listener.checkOutOfDate(t + c.quietAt, c.port);
        EXPECT_TRUE(log.lines().isEmpty());
        EXPECT_TRUE(watched.isValid());

        listener.checkOutOfDate(t + c.quietAt + 1, c.port);
        EXPECT_EQ(log.lines(), QStringList{line});
        EXPECT_FALSE(watched.isValid());
        EXPECT_EQ(listener.lastMessageTime(), 0);

        listener.checkOutOfDate(t + 100000, c.port);
        EXPECT_EQ(log.lines().size(), 1) << "one line per outage";
    }
}

namespace {

// A listener of one atomic-group message, as the generator writes one.
class GroupListener : public GeneratedDataListener
{
public:
    GroupListener(DataValue* first, DataValue* second)
        : GeneratedDataListener(Description{"TestInterface", "TestService", 7, 3000, 750, "Missing",
                                            {{0xA1, "GroupMessage", 3, 2000, true,
                                              {{0, first, false, false}, {2, second, false, true}}}}})
    {
    }
};

} // namespace

TEST(DataListeners, AtomicGroupMessageChangesItsValuesTogether)
{
    IntDataValue first("T_atomic_first", false, force_int(1), 0);
    IntDataValue second("T_atomic_second", false, force_int(1), 0);
    GroupListener listener(&first, &second);
    EXPECT_TRUE(second.isProtected());
    int secondSeenWithFirst = -1;
    QObject::connect(&first, &DataValue::valueChanged, [&] { secondSeenWithFirst = second.value(); });
    LogCapture log;

    EXPECT_TRUE(listener.processDataMessage(0xA1, 7, {5, "x", 6}, 1));
    EXPECT_EQ(first.value(), 5);
    EXPECT_EQ(secondSeenWithFirst, 6) << "the first announcement already sees the second value";
    EXPECT_TRUE(listener.processDataMessage(0xA1, 7, {8, "x", 9}, 2));
    EXPECT_EQ(secondSeenWithFirst, 9);
    EXPECT_TRUE(log.lines().isEmpty()) << "the listener's write of a protected value is no misuse";
}
