#pragma once

#include "HelmUtilsExport.h"

#include <QString>
#include <QTextStream>

class QObject;

// Composes one log line item by item and hands it to Logger::log when it goes out of
// scope. By default one space is written behind each item (so "a" << 1 gives "a 1 ");
// nospace() writes the items back to back. Numbers are written as QTextStream writes them
// by default (a double with up to six significant digits: 1.5, 1.00227, 1).
//
//   LogStream(this, LogLevel::Info) << "Nuance buffer size:" << 1320000;
//   LogStream(this, LogLevel::Info).nospace() << "vocalizing: '" << shown << "'";
class HELM_UTILS_EXPORT LogStream
{
public:
    LogStream(const QObject* source, const QString& level);
    ~LogStream();

    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;

    LogStream& space();
    LogStream& nospace();

    template <typename T>
    LogStream& operator<<(const T& item)
    {
        mStream << item;
        if (mSpaced)
            mStream << ' ';
        return *this;
    }

    // The line composed so far.
    QString text();

private:
    const QObject* mSource;
    QString mLevel;
    QString mText;
    QTextStream mStream;
    bool mSpaced = true;
};
