#pragma once

#include "HelmUtilsExport.h"
#include "LogLevel.h"

#include <QString>

#include <functional>

class QObject;

// Process-wide log output: one line per message on stderr,
//   <ISO 8601 time with ms> <LEVEL> <source name or class>: <text>
// When stderr is the journal ($JOURNAL_STREAM names it), journald stamps the lines and a
// line starts with its syslog priority instead: <2> ASSERT, <3> ERROR, <4> WARN, <6> else.
// Safe to call from any thread; a line is never interleaved with another. Control
// characters in the source name and the text are escaped (see escaped()), so a message
// is always exactly one line, whatever a caller or a sender put into it.
class HELM_UTILS_EXPORT Logger
{
public:
    using Sink = std::function<void(const QString& line)>;

    // `text` is written as composed, its control characters escaped. The last flag is
    // reserved by the framework.
    static void log(const QObject* source, const QString& text, const QString& level = LogLevel::Info, bool = false);

    // Reports a broken assumption and returns; callers carry on.
    static void logAssert(const char* expression, const QString& message, const char* file, int line);

    // Qt's own messages (qWarning, qCritical, ...) become lines of source "Qt": warnings
    // "WARN", critical and fatal messages "ERROR", the others "INFO".
    static void installQtMessageHandler();

    // Replaces the output (stderr) with `sink`; an empty sink restores stderr. For tests and tools.
    static void setSink(Sink sink);

    // `text` with every control character escaped: `\n` and `\r`, ESC as `\x1b`, the other
    // C0 and C1 controls, DEL and the line and paragraph separators (U+2028, U+2029) as
    // `\uXXXX`. Everything else, the backslash included, is left as it is.
    static QString escaped(const QString& text);

    // The line format without the time stamp, as tests compare it.
    static QString formatLine(const QObject* source, const QString& text, const QString& level);
    static QString formatAssert(const char* expression, const QString& message, const char* file, int line);
};
