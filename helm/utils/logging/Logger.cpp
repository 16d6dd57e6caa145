#include "Logger.h"

#include "LogLevel.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <sys/stat.h>

namespace {

std::mutex& outputMutex()
{
    static std::mutex mutex;
    return mutex;
}

Logger::Sink& sink()
{
    static Logger::Sink current;
    return current;
}

QString sourceName(const QObject* source)
{
    if (!source)
        return QString();
    const QString name = source->objectName();
    return name.isEmpty() ? QString::fromLatin1(source->metaObject()->className()) : name;
}

bool isControl(ushort c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

void appendEscape(QString& out, ushort c)
{
    switch (c) {
    case '\n':
        out += QLatin1String("\\n");
        return;
    case '\r':
        out += QLatin1String("\\r");
        return;
    case 0x1b:
        out += QLatin1String("\\x1b");
        return;
    default:
        out += QStringLiteral("\\u%1").arg(c, 4, 16, QLatin1Char('0'));
    }
}

// systemd sets JOURNAL_STREAM to the device and inode of the stream it connected to
// stderr; when stderr is still that stream, journald stamps the lines itself and reads a
// leading "<N>" as the line's syslog priority.
bool stderrIsJournal()
{
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat status
    {
    };
    if (!stream || ::fstat(fileno(stderr), &status) != 0)
        return false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    char end = 0;
    return std::sscanf(stream, "%llu:%llu%c", &device, &inode, &end) == 2
        && device == static_cast<unsigned long long>(status.st_dev)
        && inode == static_cast<unsigned long long>(status.st_ino);
}

int syslogPriority(const QString& level)
{
    if (level == LogLevel::Assert)
        return 2;
    if (level == LogLevel::Error)
        return 3;
    if (level == LogLevel::Warn)
        return 4;
    return 6;
}

// The local time as QDateTime's ISO date with milliseconds ("2026-05-04T13:45:07.123").
// QDateTime reads the time zone again (a stat of /etc/localtime and a mktime) several
// times for each line, which was a third of a short request's CPU; once a second still
// follows a change of zone.
QString localTimestamp()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    static std::atomic<time_t> zoneRead{0};
    if (zoneRead.exchange(now.tv_sec) != now.tv_sec)
        ::tzset();
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(now.tv_nsec / 1000000));
    return QString::fromLatin1(text);
}

void writeLine(const QString& line, const QString& level)
{
    static const bool journal = stderrIsJournal();
    const QString stamped = journal ? QStringLiteral("<%1>").arg(syslogPriority(level)) + line
                                    : localTimestamp() + QLatin1Char(' ') + line;
    std::lock_guard<std::mutex> lock(outputMutex());
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = stamped.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void handleQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    const QString level = type == QtCriticalMsg || type == QtFatalMsg ? LogLevel::Error
        : type == QtWarningMsg                                        ? LogLevel::Warn
                                                                      : LogLevel::Info;
    writeLine(level + QStringLiteral(" Qt: ") + Logger::escaped(message), level);
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

QString Logger::escaped(const QString& text)
{
    const auto first = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return isControl(c.unicode()); });
    if (first == text.cend())
        return text;
    QString out = QString(text.cbegin(), int(first - text.cbegin()));
    out.reserve(text.size() + 16);
    for (auto it = first; it != text.cend(); ++it) {
        if (isControl(it->unicode()))
            appendEscape(out, it->unicode());
        else
            out += *it;
    }
    return out;
}

// Every item that may come from outside (a caller's text, a method name, a sender's
// details) reaches the log through here, so no one can start a line of their own.
QString Logger::formatLine(const QObject* source, const QString& text, const QString& level)
{
    const QString name = escaped(sourceName(source));
    if (name.isEmpty())
        return level + QLatin1Char(' ') + escaped(text);
    return level + QLatin1Char(' ') + name + QLatin1String(": ") + escaped(text);
}

QString Logger::formatAssert(const char* expression, const QString& message, const char* file, int line)
{
    return escaped(QStringLiteral("ASSERT %1:%2: (%3) %4")
                       .arg(QString::fromUtf8(file ? file : "?"))
                       .arg(line)
                       .arg(QString::fromUtf8(expression ? expression : ""))
                       .arg(message));
}

void Logger::log(const QObject* source, const QString& text, const QString& level, bool)
{
    writeLine(formatLine(source, text, level), level);
}

void Logger::logAssert(const char* expression, const QString& message, const char* file, int line)
{
    writeLine(formatAssert(expression, message, file, line), LogLevel::Assert);
}

void Logger::setSink(Sink newSink)
{
    std::lock_guard<std::mutex> lock(outputMutex());
    sink() = std::move(newSink);
}

void Logger::installQtMessageHandler()
{
    qInstallMessageHandler(handleQtMessage);
}
