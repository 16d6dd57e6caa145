#pragma once

#include <QString>

class QObject;

// Shared plumbing of the Qt call audit (TimerAudit.cpp, QObjectAudit.cpp): finding Qt's
// own function behind the one this program defines, and reporting misuse without
// recursing when the report path itself makes an audited call.
class QtCallAudit
{
public:
    // Qt's own definition of `mangledName`, found with dlsym(RTLD_NEXT, ...): the next
    // definition after the one in this program. Callers keep the result in a function-local
    // static, which gives a thread-safe one-time lookup.
    // When nothing is found the audited call cannot reach Qt; rather than lose it (a
    // connection or timer that silently never happens), the process reports the missing
    // function and aborts. This only happens with a Qt that does not export the function.
    static void* qtFunction(const char* mangledName);

    // Logger::logAssert(expression, message, unit, line). A report made while this thread
    // is already reporting (a logger that connects, invokes or starts a timer and fails)
    // is dropped instead of recursing. Any thread.
    static void report(const char* expression, const QString& message, const char* unit, int line);

    // A class name for reports: the most derived class, or "null".
    static QString className(const QObject* object);
    // A caller's signal, slot or member text as passed, or "null".
    static QString text(const char* string);
};

// Reports `condition` (its source text and this line) when it is false; `message` is only
// composed then. Needs `kAuditUnit` (the source file named in reports) in scope. Keep each
// use on one line: for a call spread over lines gcc and clang give different __LINE__s.
#define QT_CALL_AUDIT_CHECK(condition, message)                                                                        \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            QtCallAudit::report(#condition, (message), kAuditUnit, __LINE__);                                          \
    } while (false)
