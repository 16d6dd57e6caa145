#pragma once

#include <QString>

#include <functional>

class QObject;

// Process-wide log output: one line per message on stderr,
//   <ISO 8601 time with ms> <LEVEL> <source name or class>: <text>
// When stderr is the journal ($JOURNAL_STREAM names it), journald stamps the lines and a
// line starts with its syslog priority instead: <2> ASSERT, <3> ERROR, <4> WARN, <6> else.
// Safe to call from any thread; a line is never interleaved with another.
class Logger
{
public:
    using Sink = std::function<void(const QString& line)>;

    // `text` is written exactly as composed. The last flag is reserved by the framework.
    static void log(const QObject* source, const QString& text, const QString& level = QStringLiteral("INFO"),
                    bool = false);

    // Reports a broken assumption and returns; callers carry on.
    static void logAssert(const char* expression, const QString& message, const char* file, int line);

    // Qt's own messages (qWarning, qCritical, ...) become lines of source "Qt": warnings
    // "WARN", critical and fatal messages "ERROR", the others "INFO".
    static void installQtMessageHandler();

    // Replaces the output (stderr) with `sink`; an empty sink restores stderr. For tests and tools.
    static void setSink(Sink sink);

    // The line format without the time stamp, as tests compare it.
    static QString formatLine(const QObject* source, const QString& text, const QString& level);
    static QString formatAssert(const char* expression, const QString& message, const char* file, int line);
};
