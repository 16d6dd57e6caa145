// The Qt call audit as the rest of the process meets it: Qt's functions still do their
// work and return their results, and misuse is reported with the audit's own texts.

#include "Logger.h"
#include "QObjectAudit.h"
#include "QtAppEnvironment.h"
#include "QtCallAudit.h"
#include "ReportLog.h"

#include <QFile>
#include <QHostInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Objects whose class names the reports and exemptions turn on. The anonymous namespace
// keeps them apart from the program's own classes of the same name; moc names them plainly.
class VoiceEngine : public QObject
{
    Q_OBJECT
};

class QDBusConnectionPrivate : public QObject
{
    Q_OBJECT
};

class QNetworkManagerInterface : public QObject
{
    Q_OBJECT
};

class Invokable : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE int twice(int value) const { return 2 * value; }
};

class HostInfoReceiver : public QObject
{
    Q_OBJECT
public:
    int results = 0;
public slots:
    void lookedUp(const QHostInfo&) { ++results; }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

const char kTimerUnit[] = "utils/TimerAudit.cpp";
const char kObjectUnit[] = "utils/QObjectAudit.cpp";
const char kIntervalCheck[] = "msecs > 0 || (msecs == 0 && isSingleShot())";

struct Report
{
    const char* unit;
    const char* expression;
    QString message;
};

// The objects one case works on, fresh for each case, all owned by the main thread.
struct Scene
{
    ReportLog log;
    QTimer timer;
    QObject object;
    QObject other;
    VoiceEngine engine;
    QDBusConnectionPrivate dbus;
    QNetworkManagerInterface networkManager;
    Invokable invokable;
};

void runOnOtherThread(const std::function<void()>& work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    thread->wait();
}

struct AuditCase
{
    const char* name;
    // Makes the call and tells whether Qt did what it does without the audit.
    std::function<bool(Scene&)> call;
    std::vector<Report> reports;
};

const std::vector<AuditCase>& auditCases()
{
    static const std::vector<AuditCase> cases = {
        {"SingleShotZero",
         [](Scene& s) {
             s.timer.setSingleShot(true);
             s.timer.start(0);
             return s.timer.isActive();
         },
         {}},
        {"RepeatingZero",
         [](Scene& s) {
             s.timer.start(0);
             return s.timer.isActive() && s.timer.interval() == 0;
         },
         {{kTimerUnit, kIntervalCheck, QString()}}},
        {"NegativeInterval",
         [](Scene& s) {
             s.timer.start(-5);
             return s.timer.interval() == -5 && s.log.qtWarned("negative");
         },
         {{kTimerUnit, kIntervalCheck, QString()}}},
        {"PositiveInterval",
         [](Scene& s) {
             s.timer.start(25);
             return s.timer.isActive() && s.timer.interval() == 25;
         },
         {}},
        {"StartWithNegativeCurrentInterval",
         [](Scene& s) {
             s.timer.setInterval(-1);
             s.timer.start();
             return s.log.qtWarned("negative");
         },
         {{kTimerUnit, kIntervalCheck, QString()}}},
        {"StartWithCurrentInterval",
         [](Scene& s) {
             s.timer.setInterval(40);
             s.timer.start();
             return s.timer.isActive();
         },
         {}},
        {"StartFromOtherThread",
         [](Scene& s) {
             runOnOtherThread([&s] { s.timer.start(10); });
             return s.timer.interval() == 10 && s.log.qtWarned("cannot be started from another thread");
         },
         {{kTimerUnit, "false", QStringLiteral("Starting timer outside of owner thread!")}}},
        {"StartCurrentFromOtherThread",
         [](Scene& s) {
             s.timer.setInterval(10);
             runOnOtherThread([&s] { s.timer.start(); });
             return s.log.qtWarned("cannot be started from another thread");
         },
         {{kTimerUnit, "false", QStringLiteral("Starting timer outside of owner thread!")}}},
        {"StopFromOtherThread",
         [](Scene& s) {
             s.timer.start(1000);
             runOnOtherThread([&s] { s.timer.stop(); });
             return s.log.qtWarned("cannot be stopped from another thread");
         },
         {{kTimerUnit, "false", QStringLiteral("Stopping timer outside of owner thread!")}}},
        {"StopOnOwnThread",
         [](Scene& s) {
             s.timer.start(1000);
             s.timer.stop();
             return !s.timer.isActive();
         },
         {}},
        {"Connect",
         [](Scene& s) { return bool(QObject::connect(&s.timer, SIGNAL(timeout()), &s.engine, SLOT(deleteLater()))); },
         {}},
        {"UniqueConnectionThatExists",
         [](Scene& s) {
             const bool first = QObject::connect(&s.timer, SIGNAL(timeout()), &s.object, SLOT(deleteLater()),
                                                 Qt::UniqueConnection);
             const bool second = QObject::connect(&s.timer, SIGNAL(timeout()), &s.object, SLOT(deleteLater()),
                                                  Qt::UniqueConnection);
             return first && !second;
         },
         {}},
        {"FailedConnectFromDBusConnection",
         [](Scene& s) { return !QObject::connect(&s.dbus, SIGNAL(nonexistent()), &s.object, SLOT(deleteLater())); },
         {}},
        {"FailedConnectFromNetworkManager",
         [](Scene& s) {
             return !QObject::connect(&s.networkManager, SIGNAL(nonexistent()), &s.object, SLOT(deleteLater()));
         },
         {}},
        {"FailedConnectFromNullSender",
         [](Scene& s) { return !QObject::connect(nullptr, SIGNAL(timeout()), &s.object, SLOT(deleteLater())); },
         {{kObjectUnit, "false",
           QStringLiteral("Bad connect: Sender(null->2timeout()) Receiver(QObject->1deleteLater())")}}},
        {"MisspeltSlot",
         [](Scene& s) { return !QObject::connect(&s.timer, SIGNAL(timeout()), &s.engine, SLOT(nonexistent())); },
         {{kObjectUnit, "false",
           QStringLiteral("Bad connect: Sender(QTimer->2timeout()) Receiver(VoiceEngine->1nonexistent())")}}},
        {"MisspeltSlotThroughMemberConnect",
         [](Scene& s) { return !s.engine.connect(&s.timer, SIGNAL(timeout()), SLOT(nonexistent())); },
         {{kObjectUnit, "false",
           QStringLiteral("Bad connect: Sender(QTimer->2timeout()) Receiver(VoiceEngine->1nonexistent())")}}},
        {"PercentInCallersText",
         [](Scene& s) { return !QObject::connect(&s.timer, "2gone%4()", &s.object, SLOT(deleteLater())); },
         {{kObjectUnit, "false",
           QStringLiteral("Bad connect: Sender(QTimer->2gone%4()) Receiver(QObject->1deleteLater())")}}},
        {"DisconnectEverythingFromItselfFindsNothing",
         [](Scene& s) { return !QObject::disconnect(&s.object, nullptr, &s.object, nullptr); },
         {{kObjectUnit, "badDisconnect == false", QStringLiteral("Bad disconnect: QObject null QObject null")}}},
        {"DisconnectNamedSignalFindsNothing",
         [](Scene& s) { return !QObject::disconnect(&s.timer, SIGNAL(timeout()), &s.other, nullptr); },
         {}},
        {"DisconnectEverythingFromOtherFindsNothing",
         [](Scene& s) { return !QObject::disconnect(&s.object, nullptr, &s.other, nullptr); },
         {}},
        {"Disconnect",
         [](Scene& s) {
             QObject::connect(&s.timer, SIGNAL(timeout()), &s.object, SLOT(deleteLater()));
             return QObject::disconnect(&s.timer, SIGNAL(timeout()), &s.object, SLOT(deleteLater()));
         },
         {}},
        {"InvokeMethod",
         [](Scene& s) {
             int result = 0;
             const bool ok = QMetaObject::invokeMethod(&s.invokable, "twice", Qt::DirectConnection,
                                                       Q_RETURN_ARG(int, result), Q_ARG(int, 21));
             return ok && result == 42;
         },
         {}},
        {"FailedInvokeMethod",
         [](Scene& s) { return !QMetaObject::invokeMethod(&s.engine, "nonexistent"); },
         {{kObjectUnit, "r", QStringLiteral("Bad invoke method: VoiceEngine nonexistent")}}},
        {"FailedInvokeMethodOnNull",
         [](Scene&) { return !QMetaObject::invokeMethod(nullptr, "quit", Qt::QueuedConnection); },
         {{kObjectUnit, "r", QStringLiteral("Bad invoke method: null quit")}}},
    };
    return cases;
}

// The line a report names holds the check that made it.
bool lineHoldsCheck(const QString& unit, int line, const QString& expression)
{
    QFile source(qEnvironmentVariable("VIZORO_SOURCE_DIR") + QLatin1Char('/') + unit);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QStringList lines = QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'));
    return line >= 1 && line <= lines.size() && lines.at(line - 1).contains(QStringLiteral("QT_CALL_AUDIT_CHECK("))
        && lines.at(line - 1).contains(expression);
}

void expectReport(const QString& line, const Report& expected)
{
    const QRegularExpression pattern(QStringLiteral("^ASSERT %1:(\\d+): \\(%2\\) %3$")
                                         .arg(QRegularExpression::escape(QLatin1String(expected.unit)),
                                              QRegularExpression::escape(QLatin1String(expected.expression)),
                                              QRegularExpression::escape(expected.message)));
    const QRegularExpressionMatch match = pattern.match(line);
    ASSERT_TRUE(match.hasMatch()) << qPrintable(line);
    EXPECT_TRUE(
        lineHoldsCheck(QLatin1String(expected.unit), match.captured(1).toInt(), QLatin1String(expected.expression)))
        << qPrintable(line);
}

class AuditedQtCall : public ::testing::TestWithParam<AuditCase>
{
};

TEST_P(AuditedQtCall, QtRunsTheCallAndMisuseIsReported)
{
    const AuditCase& c = GetParam();
    Scene scene;
    EXPECT_TRUE(c.call(scene)) << "Qt's function did not get the call unchanged";
    const QStringList reports = scene.log.asserts();
    ASSERT_EQ(reports.size(), int(c.reports.size())) << qPrintable(reports.join(QLatin1Char('\n')));
    for (size_t i = 0; i < c.reports.size(); ++i)
        expectReport(reports.at(int(i)), c.reports[i]);
}

INSTANTIATE_TEST_SUITE_P(Audit, AuditedQtCall, ::testing::ValuesIn(auditCases()),
                         [](const ::testing::TestParamInfo<AuditCase>& info) { return info.param.name; });

// QtNetwork calls QObject::connect through the dynamic linker like any library: its call
// reaches the audit (the misspelt slot is reported with QtNetwork's own sender) and still
// reaches Qt (the well-formed one delivers its result).
TEST(AuditFromQtNetwork, LibraryCallsPassThroughTheAudit)
{
    ReportLog log;
    HostInfoReceiver receiver;
    QHostInfo::lookupHost(QString(), &receiver, SLOT(lookedUp(QHostInfo)));
    EXPECT_TRUE(QtAppEnvironment::waitFor([&] { return receiver.results == 1; }));
    EXPECT_TRUE(log.asserts().isEmpty()) << qPrintable(log.asserts().join(QLatin1Char('\n')));

    QHostInfo::lookupHost(QString(), &receiver, SLOT(misspelt(QHostInfo)));
    ASSERT_EQ(log.asserts().size(), 1);
    EXPECT_TRUE(log.asserts().first().endsWith(
        QStringLiteral(": (false) Bad connect: Sender(QHostInfoResult->2resultsReady(QHostInfo)) "
                       "Receiver(HostInfoReceiver->1misspelt(QHostInfo))")))
        << qPrintable(log.asserts().first());
}

// A logger whose own work makes a failing audited call must not recurse into itself.
TEST(AuditReporting, ReportMadeWhileReportingIsDroppedNotRecursed)
{
    QObject object;
    int sinkCalls = 0;
    Logger::setSink([&](const QString&) {
        ++sinkCalls;
        QMetaObject::invokeMethod(&object, "nonexistent");
    });
    EXPECT_FALSE(QMetaObject::invokeMethod(&object, "alsoNonexistent"));
    Logger::setSink({});
    EXPECT_EQ(sinkCalls, 1);
}

// Without Qt's function the call cannot be made; that must be loud, never a silent no-op.
TEST(AuditLookupDeathTest, MissingQtFunctionIsReportedAndStopsTheProcess)
{
    EXPECT_DEATH(QtCallAudit::qtFunction("_ZN6QTimer16noSuchFunctionEv"),
                 "ASSERT utils/QtCallAudit.cpp:[0-9]+: \\(function != nullptr\\) Qt function "
                 "_ZN6QTimer16noSuchFunctionEv not found");
}

} // namespace

#include "AuditTest.moc"
