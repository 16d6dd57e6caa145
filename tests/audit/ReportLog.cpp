#include "ReportLog.h"

#include "Logger.h"

#include <QRegularExpression>

#include <atomic>

namespace {
std::atomic<ReportLog*> gCurrent{nullptr};
}

ReportLog::ReportLog()
{
    Logger::setSink([this](const QString& line) {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines << line;
    });
    gCurrent = this;
    mPreviousHandler = qInstallMessageHandler(&ReportLog::qtMessage);
}

ReportLog::~ReportLog()
{
    qInstallMessageHandler(mPreviousHandler);
    gCurrent = nullptr;
    Logger::setSink({});
}

QStringList ReportLog::asserts() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines.filter(QRegularExpression(QStringLiteral("^ASSERT ")));
}

bool ReportLog::qtWarned(const QString& text) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return !mQtMessages.filter(text).isEmpty();
}

void ReportLog::qtMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    ReportLog* log = gCurrent.load();
    if (!log)
        return;
    std::lock_guard<std::mutex> lock(log->mMutex);
    log->mQtMessages << message;
}
