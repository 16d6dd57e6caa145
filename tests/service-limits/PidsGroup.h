#pragma once

#include <QString>

// A control group of its own with a limit on tasks (threads and processes), for starting the
// service short of threads. Needs a writable pids controller (cgroup v1 "pids", or v2 with
// "pids" enabled below the root); as root that is the only limit there is, as RLIMIT_NPROC
// does not bind root. The group is removed when this goes, once its tasks have ended.
class PidsGroup
{
public:
    PidsGroup();
    ~PidsGroup();

    PidsGroup(const PidsGroup&) = delete;
    PidsGroup& operator=(const PidsGroup&) = delete;

    // Empty when the group could be made; otherwise why not.
    QString unavailable() const { return mUnavailable; }
    bool setMax(int tasks);
    bool lift() { return setMax(-1); }
    int current() const;
    // Moves a process (all its threads) into the group.
    bool add(qint64 pid);
    // A shell command that moves itself into the group and then runs "$@".
    QString enterAndExec() const;

private:
    bool write(const QString& file, const QByteArray& text) const;

    QString mPath;
    QString mUnavailable;
};
