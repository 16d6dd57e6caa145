#include "LogCapture.h"

#include "Logger.h"

LogCapture::LogCapture()
{
    Logger::setSink([this](const QString& line) {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.append(line);
    });
}

LogCapture::~LogCapture()
{
    Logger::setSink({});
}

QStringList LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
}

QStringList LogCapture::startingWith(const QString& start) const
{
    QStringList found;
    for (const QString& line : lines()) {
        if (line.startsWith(start))
            found.append(line);
    }
    return found;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLines.clear();
}
