#include "LogStream.h"

#include "Logger.h"

LogStream::LogStream(const QObject* source, const QString& level)
    : mSource(source)
    , mLevel(level)
    , mStream(&mText, QIODevice::WriteOnly)
{
}

LogStream::~LogStream()
{
    Logger::log(mSource, text(), mLevel, false);
}

LogStream& LogStream::space()
{
    mSpaced = true;
    return *this;
}

LogStream& LogStream::nospace()
{
    mSpaced = false;
    return *this;
}

QString LogStream::text()
{
    mStream.flush();
    return mText;
}
