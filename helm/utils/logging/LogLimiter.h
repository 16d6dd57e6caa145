#pragma once

#include "HelmUtilsExport.h"

#include <QMap>
#include <QString>

#include <mutex>

class QObject;

// Keeps a warning that anyone outside can trigger at will (a malformed datagram, a bad
// message) from flooding the log. The first occurrence of each kind from each sender is
// logged as it is; later ones are counted and reported as one summary line at most once per
// interval:
//   <text> (<N> more from <sender> in the last <S> s)
// A kind that has been quiet for a whole interval is forgotten, so its next occurrence is
// logged in full again. The table of kinds is bounded; beyond it further kinds are counted
// together. Times are milliseconds of the caller's monotonic clock. Safe from any thread.
class HELM_UTILS_EXPORT LogLimiter
{
public:
    static constexpr int kDefaultIntervalMs = 5000;
    static constexpr int kDefaultMaxKinds = 256;

    explicit LogLimiter(const QObject* source, int intervalMs = kDefaultIntervalMs, int maxKinds = kDefaultMaxKinds);

    // One occurrence of `text` from `sender` (empty when the text names it already).
    void log(const QString& level, const QString& text, const QString& sender, long long now);
    // Writes the summaries that are due and forgets the kinds that went quiet; call it
    // regularly, so that the count of a flood that has stopped is still reported.
    void flush(long long now);

private:
    struct Kind
    {
        QString level;
        QString text;
        QString sender;
        long long reportedAt;
        quint64 suppressed;
    };

    void summarise(Kind& kind, long long now);
    void overflow(const QString& level, long long now);

    const QObject* mSource;
    const int mIntervalMs;
    const int mMaxKinds;
    std::mutex mMutex;
    // Ordered, so that summaries due together come out in the same order on every run.
    QMap<QString, Kind> mKinds;
    // Occurrences of kinds that did not fit into the table.
    Kind mOverflow{};
    bool mOverflowing = false;
};
