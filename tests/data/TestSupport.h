#pragma once

#include "Logger.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

// Captures the log lines (without time stamps) written while it lives, from any thread.
class LogCapture
{
public:
    LogCapture()
    {
        Logger::setSink([this](const QString& line) {
            std::lock_guard<std::mutex> lock(mMutex);
            mLines.append(line);
        });
    }
    ~LogCapture() { Logger::setSink({}); }

    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }
    int count(const QString& line) const { return lines().count(line); }

private:
    mutable std::mutex mMutex;
    QStringList mLines;
};
