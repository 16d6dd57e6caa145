#include "PidsGroup.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <unistd.h>

namespace {

QString controllerRoot()
{
    if (QFile::exists(QStringLiteral("/sys/fs/cgroup/pids/cgroup.procs")))
        return QStringLiteral("/sys/fs/cgroup/pids");
    QFile controllers(QStringLiteral("/sys/fs/cgroup/cgroup.subtree_control"));
    if (controllers.open(QIODevice::ReadOnly) && controllers.readAll().split(' ').contains("pids"))
        return QStringLiteral("/sys/fs/cgroup");
    return QString();
}

} // namespace

PidsGroup::PidsGroup()
{
    static std::atomic<int> counter{0};
    const QString root = controllerRoot();
    if (root.isEmpty()) {
        mUnavailable = QStringLiteral("no pids control group controller is mounted");
        return;
    }
    const QString path = QStringLiteral("%1/vizoro-test-%2-%3").arg(root).arg(::getpid()).arg(counter++);
    if (!QDir().mkdir(path)) {
        mUnavailable = QStringLiteral("cannot create %1 (needs root or a delegated control group)").arg(path);
        return;
    }
    mPath = path;
}

PidsGroup::~PidsGroup()
{
    if (!mPath.isEmpty())
        QDir().rmdir(mPath);
}

bool PidsGroup::write(const QString& file, const QByteArray& text) const
{
    QFile out(mPath + QLatin1Char('/') + file);
    return !mPath.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.flush();
}

bool PidsGroup::setMax(int tasks)
{
    return write(QStringLiteral("pids.max"), tasks < 0 ? QByteArray("max") : QByteArray::number(tasks));
}

int PidsGroup::current() const
{
    QFile in(mPath + QStringLiteral("/pids.current"));
    return in.open(QIODevice::ReadOnly) ? in.readAll().trimmed().toInt() : -1;
}

bool PidsGroup::add(qint64 pid)
{
    return write(QStringLiteral("cgroup.procs"), QByteArray::number(pid));
}

QString PidsGroup::enterAndExec() const
{
    return QStringLiteral("echo $$ > %1/cgroup.procs && exec \"$@\"").arg(mPath);
}
