#pragma once

#include <QObject>

// The connection half of the Qt call audit. QObjectAudit.cpp defines the string-based
// QObject::connect and QObject::disconnect and the ten-argument QMetaObject::invokeMethod
// in the executable, which exports them, so every call the dynamic linker binds by name is
// checked here after Qt's own function has run with the same arguments; Qt's result is
// returned as it came:
//   - a failed connect is reported, unless it asked for Qt::UniqueConnection or its sender's
//     class is one whose failures are expected (kExemptSenders);
//   - a failed disconnect of all signals between an object and itself is reported;
//   - a failed invokeMethod is reported.
// Covered too: Qt's inline overloads that forward to these (the member-function connect and
// disconnect, the shorter invokeMethod forms). Not seen: pointer-to-member and functor
// connects, QMetaMethod-based calls, invokeMethod with a functor, and calls made inside
// QtCore itself (bound directly when Qt was linked).
//
// These entry points call Qt's own functions directly, past the checks (benchmarks).
class QObjectAudit
{
public:
    // Sender classes whose failed connections are expected; the list ends with "".
    static const char* const kExemptSenders[];

    static QMetaObject::Connection qtConnect(const QObject* sender, const char* signal, const QObject* receiver,
                                             const char* method, Qt::ConnectionType type);
    static bool qtDisconnect(const QObject* sender, const char* signal, const QObject* receiver, const char* method);
    static bool qtInvokeMethod(QObject* object, const char* member, Qt::ConnectionType type, QGenericReturnArgument ret,
                               QGenericArgument val0 = QGenericArgument(nullptr),
                               QGenericArgument val1 = QGenericArgument(), QGenericArgument val2 = QGenericArgument(),
                               QGenericArgument val3 = QGenericArgument(), QGenericArgument val4 = QGenericArgument(),
                               QGenericArgument val5 = QGenericArgument(), QGenericArgument val6 = QGenericArgument(),
                               QGenericArgument val7 = QGenericArgument(), QGenericArgument val8 = QGenericArgument(),
                               QGenericArgument val9 = QGenericArgument());
};
