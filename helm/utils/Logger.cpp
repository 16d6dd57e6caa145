#include "Logger.h"

#include <QDateTime>
#include <QMetaObject>
#include <QObject>

#include <cstdio>
#include <mutex>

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

void writeLine(const QString& line)
{
    const QString stamped = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line;
    std::lock_guard<std::mutex> lock(outputMutex());
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = stamped.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString Logger::formatLine(const QObject* source, const QString& text, const QString& level)
{
    const QString name = sourceName(source);
    if (name.isEmpty())
        return level + QLatin1Char(' ') + text;
    return level + QLatin1Char(' ') + name + QLatin1String(": ") + text;
}

QString Logger::formatAssert(const char* expression, const QString& message, const char* file, int line)
{
    return QStringLiteral("ASSERT %1:%2: (%3) %4")
        .arg(QString::fromUtf8(file ? file : "?"))
        .arg(line)
        .arg(QString::fromUtf8(expression ? expression : ""))
        .arg(message);
}

void Logger::log(const QObject* source, const QString& text, const QString& level, bool)
{
    writeLine(formatLine(source, text, level));
}

void Logger::logAssert(const char* expression, const QString& message, const char* file, int line)
{
    writeLine(formatAssert(expression, message, file, line));
}

void Logger::setSink(Sink newSink)
{
    std::lock_guard<std::mutex> lock(outputMutex());
    sink() = std::move(newSink);
}
