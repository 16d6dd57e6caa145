#include "LogLimiter.h"

#include "Logger.h"

LogLimiter::LogLimiter(const QObject* source, int intervalMs, int maxKinds)
    : mSource(source)
    , mIntervalMs(intervalMs)
    , mMaxKinds(maxKinds)
{
}

void LogLimiter::log(const QString& level, const QString& text, const QString& sender, long long now)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const QString key = level + QLatin1Char('\n') + text + QLatin1Char('\n') + sender;
    const auto found = mKinds.find(key);
    if (found != mKinds.end()) {
        ++found->suppressed;
        if (now - found->reportedAt >= mIntervalMs)
            summarise(*found, now);
        return;
    }
    if (mKinds.size() >= mMaxKinds) {
        overflow(level, now);
        return;
    }
    mKinds.insert(key, Kind{level, text, sender, now, 0});
    Logger::log(mSource, text, level);
}

void LogLimiter::flush(long long now)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto it = mKinds.begin(); it != mKinds.end();) {
        if (now - it->reportedAt < mIntervalMs) {
            ++it;
        } else if (it->suppressed > 0) {
            summarise(*it, now);
            ++it;
        } else {
            it = mKinds.erase(it);
        }
    }
    if (mOverflowing && now - mOverflow.reportedAt >= mIntervalMs) {
        if (mOverflow.suppressed > 0)
            summarise(mOverflow, now);
        else
            mOverflowing = false;
    }
}

void LogLimiter::summarise(Kind& kind, long long now)
{
    const QString from = kind.sender.isEmpty() ? QString() : QStringLiteral(" from ") + kind.sender;
    // One pass of arg(), so that a "%" in the text is never taken for a place holder.
    Logger::log(mSource,
                QStringLiteral("%1 (%2 more%3 in the last %4 s)")
                    .arg(kind.text, QString::number(kind.suppressed), from,
                         QString::number((now - kind.reportedAt + 500) / 1000)),
                kind.level);
    kind.suppressed = 0;
    kind.reportedAt = now;
}

void LogLimiter::overflow(const QString& level, long long now)
{
    if (mOverflowing) {
        ++mOverflow.suppressed;
        if (now - mOverflow.reportedAt >= mIntervalMs)
            summarise(mOverflow, now);
        return;
    }
    mOverflowing = true;
    mOverflow = Kind{level, QStringLiteral("Too many different warnings at once; further ones are only counted"),
                     QString(), now, 1};
    Logger::log(mSource, mOverflow.text, level);
}
