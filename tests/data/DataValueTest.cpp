#include "DataValue"
#include "CenterDisplayServiceDataValues.h"
#include "DataValueManager.h"
#include "Logger.h"
#include "TestSupport.h"
#include "VehicleDataValues.h"
#include "VizoroRarozeDataValues.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTime>

#include <thread>

namespace {

struct HolderCase
{
    const char* label;
    std::function<DataValue*()> make;
    QVariant input;
    bool accepted;
    QString text;
};

std::vector<HolderCase> holderCases()
{
    static int serial = 0;
    auto name = [](const char* base) { return QStringLiteral("TEST_%1_%2").arg(QLatin1String(base)).arg(++serial); };
    return {
        {"bool from bool", [=] { return new BoolDataValue(name("b"), false, force_int(1)); }, true, true, "true"},
        {"bool from text", [=] { return new BoolDataValue(name("b"), false, force_int(1)); }, "false", true, "false"},
        {"bool from map", [=] { return new BoolDataValue(name("b"), false, force_int(1)); }, QVariantMap{{"a", 1}},
         false, ""},
        {"int from text", [=] { return new IntDataValue(name("i"), false, force_int(1)); }, "-42", true, "-42"},
        {"int from word", [=] { return new IntDataValue(name("i"), false, force_int(1)); }, "many", false, ""},
        {"int from list", [=] { return new IntDataValue(name("i"), false, force_int(1)); }, QVariantList{1}, false, ""},
        {"real", [=] { return new RealDataValue(name("r"), false, force_int(1)); }, 1.5, true, "1.500"},
        {"real from word", [=] { return new RealDataValue(name("r"), false, force_int(1)); }, "x", false, ""},
        {"uint64", [=] { return new Uint64DataValue(name("u"), false, force_int(1)); }, 255, true, "0xff"},
        {"uint64 max", [=] { return new Uint64DataValue(name("u"), false, force_int(1)); },
         Q_UINT64_C(18446744073709551615), true, "0xffffffffffffffff"},
        {"time", [=] { return new TimeDataValue(name("t"), false, force_int(1)); }, QTime(13, 5, 7), true, "13:05:07"},
        {"time from junk", [=] { return new TimeDataValue(name("t"), false, force_int(1)); }, "25:99", false, ""},
        {"date-time", [=] { return new DateTimeDataValue(name("d"), false, force_int(1)); },
         QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC), true, "Sun Mar 1 08:00:00 2026 GMT"},
        {"string from number", [=] { return new StringDataValue(name("s"), false, force_int(1)); }, 12, true, "12"},
        {"string from list", [=] { return new StringDataValue(name("s"), false, force_int(1)); }, QVariantList{1},
         false, ""},
        {"byte array", [=] { return new ByteArrayDataValue(name("y"), false, force_int(1)); }, QByteArray("ab"), true,
         "ab"},
        {"list", [=] { return new VariantListDataValue(name("l"), false, force_int(1)); },
         QVariantList{1, QVariantList{2, 3}, QVariantMap{{"k", "v"}}}, true, "[1,[2,3],{k:v}]"},
        {"empty list", [=] { return new VariantListDataValue(name("l"), false, force_int(1)); }, QVariantList{}, true,
         "[]"},
        {"list from string list", [=] { return new VariantListDataValue(name("l"), false, force_int(1)); },
         QStringList{"a", "b"}, true, "[a,b]"},
        {"map", [=] { return new VariantMapDataValue(name("m"), false, force_int(1)); },
         QVariantMap{{"b", 2}, {"a", QVariantList{1, "x"}}}, true, "{a:[1,x],b:2}"},
        {"map from int", [=] { return new VariantMapDataValue(name("m"), false, force_int(1)); }, 3, false, ""},
        {"location", [=] { return new LocationCoordinateDataValue(name("p"), false, force_int(1)); },
         QVariantList{48.5, -2.25}, true, "48.500000,-2.250000"},
        {"location from text", [=] { return new LocationCoordinateDataValue(name("p"), false, force_int(1)); }, "1.5,2",
         true, "1.500000,2.000000"},
        {"location out of range", [=] { return new LocationCoordinateDataValue(name("p"), false, force_int(1)); },
         QVariantList{91, 0}, false, ""},
        {"invalid variant", [=] { return new IntDataValue(name("i"), false, force_int(1)); }, QVariant(), false, ""},
    };
}

} // namespace

TEST(DataValueHolders, AcceptanceAndTextForms)
{
    for (const HolderCase& c : holderCases()) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<DataValue> value(c.make());
        value->setValue(c.input);
        EXPECT_EQ(value->isValid(), c.accepted);
        if (c.accepted)
            EXPECT_EQ(value->toString(), c.text);
        else
            EXPECT_FALSE(value->variant().isValid());
    }
}

TEST(DataValueHolders, VariantTypesOfTheHolders)
{
    const std::vector<std::pair<std::unique_ptr<DataValue>, int>> values = [] {
        std::vector<std::pair<std::unique_ptr<DataValue>, int>> v;
        v.emplace_back(std::make_unique<BoolDataValue>("T_vt1", false, force_int(1)), 1);
        v.emplace_back(std::make_unique<IntDataValue>("T_vt2", false, force_int(1)), 2);
        v.emplace_back(std::make_unique<RealDataValue>("T_vt3", false, force_int(1)), 6);
        v.emplace_back(std::make_unique<Uint64DataValue>("T_vt4", false, force_int(1)), 5);
        v.emplace_back(std::make_unique<TimeDataValue>("T_vt5", false, force_int(1)), 15);
        v.emplace_back(std::make_unique<DateTimeDataValue>("T_vt6", false, force_int(1)), 16);
        v.emplace_back(std::make_unique<StringDataValue>("T_vt7", false, force_int(1)), 10);
        v.emplace_back(std::make_unique<ByteArrayDataValue>("T_vt8", false, force_int(1)), 12);
        v.emplace_back(std::make_unique<VariantListDataValue>("T_vt9", false, force_int(1)), 9);
        v.emplace_back(std::make_unique<VariantMapDataValue>("T_vt10", false, force_int(1)), 8);
        v.emplace_back(std::make_unique<LocationCoordinateDataValue>("T_vt11", false, force_int(1)), 9);
        v.emplace_back(std::make_unique<LanguageDataValue>("T_vt12", false, force_int(1)), 2);
        return v;
    }();
    for (const auto& [value, type] : values)
        EXPECT_EQ(value->variantType(), type) << value->name().toStdString();
}

TEST(DataValueEnumerations, ByNameThenByNumber)
{
    struct Case
    {
        QVariant input;
        bool valid;
        int number;
        QString text;
    };
    const Case cases[] = {
        {"French", true, 37, "French"},
        {"37", true, 37, "French"},
        {"Language::German", true, 42, "German"},
        {1002, true, 1002, "AmericanEnglish"},
        {4711, true, 4711, "4711"},
        {"french", false, 0, ""},
        {"Klingon", false, 0, ""},
        {QVariantList{37}, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toString().toStdString());
        LanguageDataValue value("T_lang", false, force_int(1));
        value.setValue(c.input);
        ASSERT_EQ(value.isValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(int(value.value()), c.number);
            EXPECT_EQ(value.toString(), c.text);
        } else {
            EXPECT_EQ(value.toString(), QString::fromLatin1(DataValue::kInvalid));
        }
    }
}

TEST(DataValueEnumerations, ValuesConvertBetweenTheNamesAndNumbersOfTheSpeechServiceTables)
{
    CountryCodeDataValue country("T_country", "SIG", true, force_int(1), Vehicle::CountryCode::US);
    country.setValue(QVariant("GB"));
    EXPECT_EQ(int(country.value()), 18242);
    country.setValue(QVariant(17230));
    EXPECT_EQ(country.toString(), "CN");
    EXPECT_EQ(EnumForName(CountryCodeNameMap, "UK", "CountryCode", -1), 'U' * 256 + 'K');
    EXPECT_EQ(EnumForName(CountryCodeNameMap, "JO", "CountryCode", -1), 'J' * 256 + 'O');

    NavigationMapRegionDataValue region("T_region", "SIG", true, force_int(1));
    EXPECT_FALSE(region.isValid());
    EXPECT_EQ(region.pendingValue(), Vehicle::NavigationMapRegion::USCanada);
    region.setValue(QVariant("ME"));
    EXPECT_EQ(int(region.value()), 8);

    MountStatusDataValue mount("T_mount", false, force_int(1));
    EXPECT_EQ(mount.toString(), QString::fromLatin1(DataValue::kInvalid));
    mount.setValue(QVariant(4));
    EXPECT_EQ(mount.toString(), "Unmounted");

    // The language table keeps the order of the description, not of the numbers.
    const int firstFour[] = {1002, 1001, 1004, 24};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(LanguageNameMap[i].value, firstFour[i]);
    EXPECT_EQ(LanguageNameMap[21].name, nullptr);
    EXPECT_EQ(CountryCodeNameMap[58].name, nullptr);
}

namespace {

DataEnumMapping MediaTestNameMap[] = {{0, "NoMedia"}, {1, "Usb"},    {2, "Disc"}, {4, "Radio"},
                                      {8, "Phone"},   {16, "Cloud"}, {0, nullptr}};
const char MediaTestTypeName[] = "Media";
using MediaFlags = DataValueFlagSetHolder<int, MediaTestNameMap, MediaTestTypeName>;

} // namespace

TEST(DataValueEnumerations, FlagSetRule)
{
    struct Case
    {
        QVariant input;
        bool accepted;
        int value;
        QString text;
    };
    const Case cases[] = {
        {"Usb|Radio", true, 5, "Usb|Radio"}, {"|Cloud||Disc|", true, 18, "Disc|Cloud"}, {"usb", false, 0, ""},
        {"NoMedia", false, 0, ""},           {"12", true, 12, "Radio|Phone"},           {35, true, 35, "Usb|Disc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toString().toStdString());
        int value = -1;
        ASSERT_EQ(MediaFlags::fromVariant(c.input, &value), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(MediaFlags::toText(value), c.text);
        }
    }
}

TEST(DataValueWrites, CommitAnnouncesOnceAndKeepsThePrior)
{
    IntDataValue value("T_commit", false, force_int(1), 5);
    QSignalSpy spy(&value, &DataValue::valueChanged);
    value.setValue(7);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(value.value(), 7);
    EXPECT_EQ(value.priorValue(), 5);
    EXPECT_EQ(value.priorVariant(), QVariant(5));

    value.setValue(7);
    EXPECT_EQ(spy.count(), 1) << "writing the current value again announces nothing";
}

TEST(DataValueWrites, WritingTheCurrentValueBackWithdrawsThePendingChange)
{
    IntDataValue value("T_withdraw", false, force_int(1), 5);
    QSignalSpy spy(&value, &DataValue::valueChanged);
    {
        DataValue::EventLocker locker(value);
        value.setValueNoLock(9);
        EXPECT_TRUE(value.hasPendingChangeNoLock());
        EXPECT_EQ(value.pendingVariantNoLock(), QVariant(9));
        EXPECT_EQ(value.variantNoLock(), QVariant(5));
        value.setValueNoLock(5);
        EXPECT_FALSE(value.hasPendingChangeNoLock());
    }
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(value.value(), 5);
    EXPECT_EQ(value.pendingValue(), 5);
}

TEST(DataValueWrites, InvalidationTimeOutAndReset)
{
    StringDataValue value("T_reset", false, force_int(1), "ava");
    QSignalSpy spy(&value, &DataValue::valueChanged);

    value.resetValue();
    EXPECT_EQ(spy.count(), 0) << "a value at its default is not changed by a reset";

    value.setValue(QStringLiteral("serena"));
    value.listenerTimedOut();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(value.isValid());
    EXPECT_FALSE(value.variant().isValid());
    EXPECT_EQ(value.pendingValue(), "ava") << "the pending slot takes the default";
    EXPECT_EQ(value.toLogString(), QStringLiteral("T_reset=") + DataValue::kInvalid);

    value.setInvalid();
    EXPECT_EQ(spy.count(), 2) << "an invalid value made invalid again announces nothing";

    value.resetValue();
    EXPECT_EQ(spy.count(), 3);
    EXPECT_TRUE(value.isValid());
    EXPECT_EQ(value.value(), "ava");
}

TEST(DataValueWrites, ListenerTimeOutKeepsOnlyLatchedValues)
{
    struct Case
    {
        const char* name;
        bool latched;
        bool pendingChange; // a write not yet committed when the time-out comes
    };
    const Case cases[] = {
        {"T_latched", true, false},
        {"T_latched_pending", true, true},
        {"T_not_latched", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringDataValue value(QString::fromLatin1(c.name), false, force_int(1), "ava");
        value.setLatched(c.latched);
        value.setValue(QStringLiteral("marisol"));
        QSignalSpy spy(&value, &DataValue::valueChanged);
        {
            DataValue::EventLocker locker(value);
            if (c.pendingChange)
                value.setValueNoLock(QStringLiteral("paulina"));
            value.listenerTimedOutNoLock();
        }
        if (c.latched) {
            EXPECT_TRUE(value.isValid());
            EXPECT_EQ(value.value(), c.pendingChange ? "paulina" : "marisol");
            EXPECT_EQ(spy.count(), c.pendingChange ? 1 : 0) << "only the listener's own write is announced";
        } else {
            EXPECT_FALSE(value.isValid());
            EXPECT_EQ(spy.count(), 1);
        }
    }
}

TEST(DataValueWrites, ProtectedWriteIsReportedAndStillHappens)
{
    BoolDataValue value("T_protected", false, force_int(1), false);
    value.setProtected(true);
    LogCapture log;

    value.setValue(QVariant(true), true);
    EXPECT_TRUE(log.lines().isEmpty()) << "the listener may write a protected value";

    value.setValue(false);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first(),
              "ASSERT utils/DataValue:717: (setByListenerNoLock() || !isProtected()) "
              "Protected data value T_protected not set with setProtectedValue");
    EXPECT_FALSE(value.value());

    value.setProtectedValue(true);
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(value.value());

    value.resetValue();
    EXPECT_EQ(log.lines().size(), 2) << "a reset is a write like any other";
}

TEST(DataValueWrites, EnumerationClassAnnouncesOnBothSignals)
{
    LanguageDataValue value("T_signals", true, force_int(1));
    QSignalSpy base(&value, &DataValue::valueChanged);
    QSignalSpy own(&value, &LanguageDataValue::LanguageDataValueChanged);
    value.setValue(CenterDisplayService::Language::German);
    EXPECT_EQ(base.count(), 1);
    EXPECT_EQ(own.count(), 1);
    EXPECT_EQ(base.at(0).at(0).value<DataValue*>(), &value);
}

TEST(DataValueGroups, GroupCommitsTogetherAtUnlock)
{
    IntDataValue a("T_group_a", false, force_int(1), 0);
    IntDataValue b("T_group_b", false, force_int(1), 0);
    DataValue::AtomicGroup group({&a, &b}, "T_group");
    QSignalSpy spyA(&a, &DataValue::valueChanged);

    group.lock();
    a.setValue(QVariant(1), true);
    b.setValue(QVariant(2), true);
    int seenA = -1;
    int seenB = -1;
    std::thread reader([&] {
        seenA = a.value();
        seenB = b.value();
    });
    reader.join();
    EXPECT_EQ(seenA, 0);
    EXPECT_EQ(seenB, 0);
    EXPECT_EQ(a.pendingValue(), 1) << "the pending slot shows the write at once";
    EXPECT_EQ(spyA.count(), 0);
    group.unlock();

    EXPECT_EQ(a.value(), 1);
    EXPECT_EQ(b.value(), 2);
    EXPECT_EQ(spyA.count(), 1);
}

TEST(DataValueManagerTest, InitialValuesStayPendingUntilProcessed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("initial.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("GUI_audioReady=true\nGUI_navLanguage=German\nGUI_noSuchValue=1\n");
    file.close();

    QSignalSpy spy(&GUI_navLanguage, &DataValue::valueChanged);
    LogCapture log;
    EXPECT_EQ(DataValueManager::instance()->loadInitialValues(path), 2);
    EXPECT_FALSE(GUI_navLanguage.isValid());
    EXPECT_EQ(GUI_navLanguage.pendingValue(), CenterDisplayService::Language::German);
    EXPECT_EQ(spy.count(), 0);

    DataValueManager::instance()->processPendingChanges();
    EXPECT_TRUE(GUI_audioReady.value());
    EXPECT_EQ(GUI_navLanguage.value(), CenterDisplayService::Language::German);
    EXPECT_EQ(spy.count(), 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first(), "WARN Initial value for unknown data value GUI_noSuchValue ignored");
}

TEST(DataValueManagerTest, TheTenValuesOfTheSpeechService)
{
    struct Case
    {
        const DataValue* value;
        const char* name;
        const char* signal;
        bool valid;
        QString text;
        bool flag;
        int number;
    };
    // None of these is written by another test of this binary.
    const Case cases[] = {
        {&GUI_language, "GUI_language", "", true, "English", true, 2},
        {&GUI_navMountStatus, "GUI_navMountStatus", "", false, "<invalid>", false, 1},
        {&GUI_logLocationData, "GUI_logLocationData", "", true, "false", true, 2},
        {&VAPI_countryCode, "VAPI_countryCode", "ETH_GTW_country", true, "US", true, 1},
        {&VAPI_navigationMapRegion, "VAPI_navigationMapRegion", "ETH_GTW_mapRegion", false, "<invalid>", true, 1},
        {&NUANCE_audioPlaying, "NUANCE_audioPlaying", "", false, "false", false, 1},
        {&NUANCE_ttsSpeakerName, "NUANCE_ttsSpeakerName", "", false, "", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value->objectName(), c.name);
        EXPECT_EQ(c.value->signalName(), c.signal);
        EXPECT_EQ(c.value->isValid(), c.valid);
        EXPECT_EQ(c.value->toString(), c.text);
        EXPECT_EQ(c.value->constructionFlag(), c.flag);
        EXPECT_EQ(c.value->constructionNumber(), c.number);
        EXPECT_EQ(DataValueManager::instance()->find(c.name), c.value);
    }
    EXPECT_EQ(GUI_navLanguage.defaultValue(), CenterDisplayService::Language::AmericanEnglish);
    EXPECT_EQ(VAPI_countryCode.pendingValue(), Vehicle::CountryCode::US);
}
