#include "QtCallAudit.h"

#include "Logger.h"

#include <QMetaObject>
#include <QObject>

#include <dlfcn.h>

#include <cstdlib>

namespace {

constexpr const char kAuditUnit[] = "utils/QtCallAudit.cpp";

// Set while this thread is inside Logger::logAssert for the audit.
thread_local bool tReporting = false;

class ReportingScope
{
public:
    ReportingScope() { tReporting = true; }
    ~ReportingScope() { tReporting = false; }
    ReportingScope(const ReportingScope&) = delete;
    ReportingScope& operator=(const ReportingScope&) = delete;
};

} // namespace

void* QtCallAudit::qtFunction(const char* mangledName)
{
    dlerror(); // so that a failure below reports this lookup's reason, not an earlier one
    void* function = dlsym(RTLD_NEXT, mangledName);
    if (function)
        return function;
    // Straight to the logger, past the recursion guard: this line must be seen.
    const char* reason = dlerror();
    const QString message = QStringLiteral("Qt function %1 not found (%2); the call cannot be made")
                                .arg(QString::fromLatin1(mangledName), QString::fromLocal8Bit(reason ? reason : ""));
    Logger::logAssert("function != nullptr", message, kAuditUnit, __LINE__);
    std::abort();
}

void QtCallAudit::report(const char* expression, const QString& message, const char* unit, int line)
{
    if (tReporting)
        return;
    ReportingScope scope;
    Logger::logAssert(expression, message, unit, line);
}

QString QtCallAudit::className(const QObject* object)
{
    return object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("null");
}

QString QtCallAudit::text(const char* string)
{
    return string ? QString::fromLatin1(string) : QStringLiteral("null");
}
