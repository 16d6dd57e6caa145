#include "CenterDisplayServiceDataListener.h"
#include "CenterDisplayServiceDataValues.h"
#include "DataValue"
#include "DataValueManager.h"
#include "TestSupport.h"
#include "VehicleDataListener.h"
#include "VehicleDataValues.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <map>
#include <vector>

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
        {&GUI_language, "CenterDisplay", 1000, true},        {&GUI_navLanguage, "CenterDisplay", 1000, true},
        {&GUI_logLocationData, "CenterDisplay", 1000, true}, {&GUI_navMountStatus, "CenterDisplay", 1000, false},
        {&GUI_audioReady, "CenterDisplay", 5000, true},      {&VAPI_navigationMapRegion, "VehicleService", 1000, true},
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

// The tools address elements by these names: each must be a value its service's listener mirrors.
TEST(DataListeners, NamedElementsAreTheMirroredValues)
{
    CenterDisplayServiceDataListener center;
    VehicleDataListener vehicle;
    auto check = [](const auto& elements, const char* service) {
        for (const DataElementInfo& element : elements) {
            SCOPED_TRACE(element.name);
            const DataValue* value = DataValueManager::instance()->find(QString::fromLatin1(element.name));
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->broadcastService(), service);
        }
    };
    check(CenterDisplayServiceMessages::kElements, "CenterDisplay");
    check(VehicleMessages::kElements, "VehicleService");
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
        {&vehicle, VehicleDataListener::kVehicleAssistStatus, kVehicleSignature, 6,
         "WARN VehicleDataListener: Data message element count mismatch for Vehicle:VehicleAssistStatus"},
        {&center, VehicleDataListener::kVehicleConfig, kVehicleSignature, 116, nullptr},
        {&vehicle, 0x12345678, kVehicleSignature, 7, nullptr},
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
        {false, ServicePortDefault, 0, 1500},    {false, ServicePortLowFrequency, 0, 3000},
        {false, ServicePortDefault, 5000, 5000}, {false, ServicePortLowFrequency, 5000, 5000},
        {true, ServicePortDefault, 0, 750},      {true, ServicePortLowFrequency, 0, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.vehicle ? "vehicle" : "centre display") << " port " << c.port << " wait "
                                        << c.defaultWait);
        CenterDisplayServiceDataListener center;
        VehicleDataListener vehicle;
        GeneratedDataListener& listener = c.vehicle ? static_cast<GeneratedDataListener&>(vehicle) : center;
        listener.setDefaultWaitTime(c.defaultWait);
        const QString line = c.vehicle ? "ERROR VehicleDataListener: Missing UDP data values for interface Vehicle"
                                       : "ERROR CenterDisplayServiceDataListener: Missing UDP data values for "
                                         "interface CenterDisplayService";
        // A latched value outlives an outage with the value last heard; the mount status,
        // not latched, becomes invalid.
        DataValue& latched = c.vehicle ? static_cast<DataValue&>(VAPI_countryCode) : GUI_audioReady;
        const QString latchedText = c.vehicle ? "FR" : "true";
        LogCapture log;

        listener.checkOutOfDate(1000000, c.port);
        EXPECT_TRUE(log.lines().isEmpty()) << "nothing times out before the first message";

        const long long t = 10000;
        if (c.vehicle) {
            ASSERT_TRUE(vehicle.processDataMessage(VehicleDataListener::kVehicleConfig, kVehicleSignature,
                                                   elements(116, {{38, "FR"}}), t));
        } else {
            ASSERT_TRUE(center.processDataMessage(CenterDisplayServiceDataListener::kGUIData, kCenterSignature,
                                                  elements(88, {{27, 1}}), t));
            ASSERT_TRUE(center.processDataMessage(CenterDisplayServiceDataListener::kGUIRunState, kCenterSignature,
                                                  elements(37, {{0, true}}), t));
            ASSERT_TRUE(GUI_navMountStatus.isValid());
        }
        ASSERT_EQ(latched.toString(), latchedText);

        listener.checkOutOfDate(t + c.quietAt, c.port);
        EXPECT_TRUE(log.lines().isEmpty());

        listener.checkOutOfDate(t + c.quietAt + 1, c.port);
        EXPECT_EQ(log.lines(), QStringList{line});
        EXPECT_TRUE(latched.isValid());
        EXPECT_EQ(latched.toString(), latchedText);
        if (!c.vehicle) {
            EXPECT_FALSE(GUI_navMountStatus.isValid());
        }
        EXPECT_EQ(listener.lastMessageTime(), 0);

        listener.checkOutOfDate(t + 100000, c.port);
        EXPECT_EQ(log.lines().size(), 1) << "one line per outage";
    }
}

TEST(DataListeners, EveryVehicleMessageIsCheckedAndKeepsTheListenerCurrent)
{
    VehicleDataListener vehicle;
    struct Case
    {
        quint32 number;
        const char* name;
        int count;
    };
    const Case cases[] = {
        {VehicleDataListener::kVehicleVolatile2, "VehicleVolatile2", 41},
        {VehicleDataListener::kVehicleAssistStatus, "VehicleAssistStatus", 7},
        {VehicleDataListener::kVehiclePowerStatus, "VehiclePowerStatus", 11},
        {VehicleDataListener::kVehicleStableBasics, "VehicleStableBasics", 22},
        {VehicleDataListener::kVehicle, "Vehicle", 146},
        {VehicleDataListener::kVehicleSecurity, "VehicleSecurity", 1},
        {VehicleDataListener::kVehicleConfig, "VehicleConfig", 116},
    };
    long long t = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_TRUE(vehicle.processDataMessage(c.number, kVehicleSignature, elements(c.count, {{38, "FR"}}), ++t));
        EXPECT_EQ(vehicle.lastMessageTime(), t);
        EXPECT_FALSE(vehicle.processDataMessage(c.number, kVehicleSignature, elements(c.count + 1), t + 1));
        EXPECT_FALSE(vehicle.processDataMessage(c.number, 0, elements(c.count), t + 1));
        EXPECT_EQ(log.lines(),
                  (QStringList{QStringLiteral("WARN VehicleDataListener: Data message element count mismatch for "
                                              "Vehicle:%1")
                                   .arg(c.name),
                               QStringLiteral("WARN VehicleDataListener: Bad signature hash for inbound data for "
                                              "Vehicle:%1")
                                   .arg(c.name)}));
        EXPECT_EQ(vehicle.lastMessageTime(), t);
    }
    EXPECT_EQ(vehicle.goodMessageCount(), 7u);
    EXPECT_EQ(vehicle.badMessageCount(), 14u);
}

TEST(DataListeners, NormalTrafficAtTheBroadcastPeriodsNeverTimesOut)
{
    struct Message
    {
        quint32 number;
        int count;
        int periodMs;
    };
    struct Case
    {
        bool vehicle;
        std::vector<Message> messages;
    };
    const Case cases[] = {
        {true,
         {{VehicleDataListener::kVehicleVolatile2, 41, 250},
          {VehicleDataListener::kVehicleAssistStatus, 7, 2000},
          {VehicleDataListener::kVehiclePowerStatus, 11, 500},
          {VehicleDataListener::kVehicleStableBasics, 22, 2000},
          {VehicleDataListener::kVehicle, 146, 2000},
          {VehicleDataListener::kVehicleSecurity, 1, 10000},
          {VehicleDataListener::kVehicleConfig, 116, 1000}}},
        {false,
         {{CenterDisplayServiceDataListener::kGUIOptions, 185, 1000},
          {CenterDisplayServiceDataListener::kGUIData, 88, 1000},
          {CenterDisplayServiceDataListener::kGUIRunState, 37, 5000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle ? "vehicle" : "centre display");
        CenterDisplayServiceDataListener center;
        VehicleDataListener vehicle;
        GeneratedDataListener& listener = c.vehicle ? static_cast<GeneratedDataListener&>(vehicle) : center;
        const quint32 signature = c.vehicle ? kVehicleSignature : kCenterSignature;
        LogCapture log;
        // Thirty seconds of broadcasts, every third one of each message 100 ms late, checked
        // every 50 ms as the framework does.
        const long long start = 1000000;
        const long long end = start + 30000;
        std::multimap<long long, const Message*> broadcasts;
        for (const Message& m : c.messages) {
            for (long long k = 0; start + k * m.periodMs < end; ++k)
                broadcasts.emplace(start + k * m.periodMs + (k % 3 == 1 ? 100 : 0), &m);
        }
        auto next = broadcasts.begin();
        for (long long t = start; t < end; t += 50) {
            for (; next != broadcasts.end() && next->first <= t; ++next)
                EXPECT_TRUE(listener.processDataMessage(next->second->number, signature, elements(next->second->count),
                                                        next->first));
            listener.checkOutOfDate(t, ServicePortDefault);
            listener.checkOutOfDate(t, ServicePortLowFrequency);
        }
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    }
}

TEST(DataListeners, RepeatedWarningsAreLimitedPerKindAndSender)
{
    VehicleDataListener vehicle;
    const QString badCount = "WARN VehicleDataListener: Data message element count mismatch for Vehicle:VehicleConfig";
    const QString badSignature =
        "WARN VehicleDataListener: Bad signature hash for inbound data for Vehicle:VehicleConfig";
    LogCapture log;
    // 12 s of a flood from one sender, two kinds of fault, every millisecond; the
    // framework flushes the summaries with its out-of-date checks.
    for (long long t = 1; t <= 12000; ++t) {
        vehicle.deliverDataMessage(VehicleDataListener::kVehicleConfig, kVehicleSignature, elements(115), t,
                                   "127.0.0.1:5000");
        vehicle.deliverDataMessage(VehicleDataListener::kVehicleConfig, 0, elements(116), t, "127.0.0.1:5000");
        if (t == 6000)
            vehicle.deliverDataMessage(VehicleDataListener::kVehicleConfig, 0, elements(116), t, "127.0.0.1:6000");
        if (t % 50 == 0)
            vehicle.flushWarnings(t);
    }
    vehicle.flushWarnings(20000);
    EXPECT_EQ(vehicle.badMessageCount(), 24001u) << "every refused message is still reported";
    EXPECT_EQ(log.lines(),
              (QStringList{
                  badCount,
                  badSignature,
                  badCount + " (5000 more from 127.0.0.1:5000 in the last 5 s)",
                  badSignature + " (5000 more from 127.0.0.1:5000 in the last 5 s)",
                  badSignature,
                  badCount + " (5000 more from 127.0.0.1:5000 in the last 5 s)",
                  badSignature + " (5000 more from 127.0.0.1:5000 in the last 5 s)",
                  badSignature + " (1999 more from 127.0.0.1:5000 in the last 10 s)",
                  badCount + " (1999 more from 127.0.0.1:5000 in the last 10 s)",
              }));

    // A sender quiet for a whole interval is told about in full again.
    log.clear();
    vehicle.flushWarnings(30000);
    vehicle.deliverDataMessage(VehicleDataListener::kVehicleConfig, 0, elements(116), 30001, "127.0.0.1:5000");
    EXPECT_EQ(log.lines(), QStringList{badSignature});
}

namespace {

// A listener of one atomic-group message, as the generator writes one.
class GroupListener : public GeneratedDataListener
{
public:
    GroupListener(DataValue* first, DataValue* second)
        : GeneratedDataListener(Description{
            "TestInterface",
            "TestService",
            7,
            3000,
            750,
            "Missing",
            {{{0xA1, "GroupMessage", 3}, 2000, true, {{0, first, false, false}, {2, second, false, true}}}}})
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
