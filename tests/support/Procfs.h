// SPDX-License-Identifier: MIT
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <sys/types.h>
#include <sys/wait.h>

// What /proc tells about a process, for tests that follow processes they did not start.
namespace procfs {

// The fields of /proc/PID/stat after the name; empty when the process is gone.
inline QList<QByteArray> statFields(pid_t pid, QByteArray* name = nullptr)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
    if (name)
        *name = line.mid(open + 1, close - open - 1);
    return line.mid(close + 2).trimmed().split(' ');
}

// 'S' sleeping, 'T' stopped, 'Z' zombie...; '\0' when there is no such process.
inline char state(pid_t pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return fields.isEmpty() ? '\0' : fields.at(0).at(0);
}

// True while a signal sent to the process waits to be delivered (to it or one of its
// threads). Once none does, each has done what it does: a deadly one has ended it.
inline bool signalsPending(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if ((line.startsWith("SigPnd:") || line.startsWith("ShdPnd:")) &&
            line.mid(7).trimmed().toULongLong(nullptr, 16) != 0)
            return true;
    }
    return false;
}

// The child of parent called name (as prctl(PR_SET_NAME) sets it), or 0.
inline pid_t childNamed(pid_t parent, const QByteArray& name)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
        QByteArray found;
        const QList<QByteArray> fields = number ? statFields(pid, &found) : QList<QByteArray>{};
        if (fields.size() > 1 && found == name && fields.at(1).toInt() == parent)
            return pid;
    }
    return 0;
}

// Waits up to timeoutMs for a child (or an orphan that came to this subreaper) to
// exit, letting Qt run meanwhile. True when it exited with status 0.
inline bool exitsCleanly(pid_t pid, int timeoutMs = 5000)
{
    int status = 0;
    pid_t reaped = 0;
    QDeadlineTimer patience(timeoutMs);
    while ((reaped = ::waitpid(pid, &status, WNOHANG)) == 0 && !patience.hasExpired())
        QTest::qWait(10);
    return reaped == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace procfs
