#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// While it exists, captures the logger's lines (without time stamps) and Qt's own warnings,
// which show that a call reached Qt. One at a time; lines may come from any thread.
class ReportLog
{
public:
    ReportLog();
    ~ReportLog();
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

    QStringList asserts() const;
    bool qtWarned(const QString& text) const;

private:
    static void qtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable std::mutex mMutex;
    QStringList mLines;
    QStringList mQtMessages;
    QtMessageHandler mPreviousHandler;
};
