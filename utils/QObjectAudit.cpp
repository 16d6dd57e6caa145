#include "QObjectAudit.h"

#include "QtCallAudit.h"

#include <cstring>

namespace {

constexpr const char kAuditUnit[] = "utils/QObjectAudit.cpp";

using ConnectFunction = QMetaObject::Connection (*)(const QObject*, const char*, const QObject*, const char*,
                                                    Qt::ConnectionType);
using DisconnectFunction = bool (*)(const QObject*, const char*, const QObject*, const char*);
using InvokeMethodFunction = bool (*)(QObject*, const char*, Qt::ConnectionType, QGenericReturnArgument,
                                      QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                                      QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                                      QGenericArgument, QGenericArgument);

// Qt's functions, looked up on first use; magic statics make that safe from any thread.
ConnectFunction qtConnectFunction()
{
    static const auto function = reinterpret_cast<ConnectFunction>(
        QtCallAudit::qtFunction("_ZN7QObject7connectEPKS_PKcS1_S3_N2Qt14ConnectionTypeE"));
    return function;
}

DisconnectFunction qtDisconnectFunction()
{
    static const auto function = reinterpret_cast<DisconnectFunction>(
        QtCallAudit::qtFunction("_ZN7QObject10disconnectEPKS_PKcS1_S3_"));
    return function;
}

InvokeMethodFunction qtInvokeMethodFunction()
{
    static const auto function = reinterpret_cast<InvokeMethodFunction>(QtCallAudit::qtFunction(
        "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS7_"
        "S7_S7_S7_S7_S7_S7_S7_S7_"));
    return function;
}

// The messages are filled in one QString::arg call so that a '%' in a caller's text is
// never taken for a place holder.
QString badConnectMessage(const QObject* sender, const char* signal, const QObject* receiver, const char* method)
{
    return QStringLiteral("Bad connect: Sender(%1->%2) Receiver(%3->%4)")
        .arg(QtCallAudit::className(sender), QtCallAudit::text(signal), QtCallAudit::className(receiver),
             QtCallAudit::text(method));
}

QString badDisconnectMessage(const QObject* sender, const char* signal, const QObject* receiver, const char* method)
{
    return QStringLiteral("Bad disconnect: %1 %2 %3 %4")
        .arg(QtCallAudit::className(sender), QtCallAudit::text(signal), QtCallAudit::className(receiver),
             QtCallAudit::text(method));
}

QString badInvokeMessage(const QObject* object, const char* member)
{
    return QStringLiteral("Bad invoke method: %1 %2").arg(QtCallAudit::className(object), QtCallAudit::text(member));
}

bool isExemptSender(const QObject* sender)
{
    if (!sender)
        return false;
    const char* name = sender->metaObject()->className();
    for (const char* const* exempt = QObjectAudit::kExemptSenders; **exempt; ++exempt) {
        if (std::strcmp(name, *exempt) == 0)
            return true;
    }
    return false;
}

} // namespace

// Failures of these senders' connections are part of their normal operation (optional
// system services that are not running).
const char* const QObjectAudit::kExemptSenders[] = {"QNetworkManagerInterface", "QDBusConnectionPrivate", ""};

QMetaObject::Connection QObjectAudit::qtConnect(const QObject* sender, const char* signal, const QObject* receiver,
                                                const char* method, Qt::ConnectionType type)
{
    return qtConnectFunction()(sender, signal, receiver, method, type);
}

bool QObjectAudit::qtDisconnect(const QObject* sender, const char* signal, const QObject* receiver, const char* method)
{
    return qtDisconnectFunction()(sender, signal, receiver, method);
}

bool QObjectAudit::qtInvokeMethod(QObject* object, const char* member, Qt::ConnectionType type,
                                  QGenericReturnArgument ret, QGenericArgument val0, QGenericArgument val1,
                                  QGenericArgument val2, QGenericArgument val3, QGenericArgument val4,
                                  QGenericArgument val5, QGenericArgument val6, QGenericArgument val7,
                                  QGenericArgument val8, QGenericArgument val9)
{
    return qtInvokeMethodFunction()(object, member, type, ret, val0, val1, val2, val3, val4, val5, val6, val7, val8,
                                    val9);
}

QMetaObject::Connection QObject::connect(const QObject* sender, const char* signal, const QObject* receiver,
                                         const char* method, Qt::ConnectionType type)
{
    QMetaObject::Connection result = qtConnectFunction()(sender, signal, receiver, method, type);
    // A unique connection that already exists fails on purpose.
    if (result || (type & Qt::UniqueConnection) || isExemptSender(sender))
        return result;
    QT_CALL_AUDIT_CHECK(false, badConnectMessage(sender, signal, receiver, method));
    return result;
}

bool QObject::disconnect(const QObject* sender, const char* signal, const QObject* receiver, const char* method)
{
    const bool result = qtDisconnectFunction()(sender, signal, receiver, method);
    // Disconnecting everything between an object and itself only fails when the caller's
    // idea of its own connections is wrong; a named signal or another object may simply have
    // been disconnected already.
    const bool badDisconnect = !result && !signal && sender == receiver;
    QT_CALL_AUDIT_CHECK(badDisconnect == false, badDisconnectMessage(sender, signal, receiver, method));
    return result;
}

bool QMetaObject::invokeMethod(QObject* object, const char* member, Qt::ConnectionType type, QGenericReturnArgument ret,
                               QGenericArgument val0, QGenericArgument val1, QGenericArgument val2,
                               QGenericArgument val3, QGenericArgument val4, QGenericArgument val5,
                               QGenericArgument val6, QGenericArgument val7, QGenericArgument val8,
                               QGenericArgument val9)
{
    const bool r = qtInvokeMethodFunction()(object, member, type, ret, val0, val1, val2, val3, val4, val5, val6, val7,
                                            val8, val9);
    QT_CALL_AUDIT_CHECK(r, badInvokeMessage(object, member));
    return r;
}
