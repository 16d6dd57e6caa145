#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

// Captures the log lines (without time stamps) written while it lives, from any thread.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString& line) const { return lines().contains(line); }
    int count(const QString& line) const { return lines().count(line); }
    QStringList startingWith(const QString& start) const;
    void clear();

private:
    mutable std::mutex mMutex;
    QStringList mLines;
};
