// SPDX-License-Identifier: MIT
#include "serial/linux/DeviceHolder.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

using Directory = std::unique_ptr<DIR, int (*)(DIR*)>;

Directory openDirectory(const QByteArray& path)
{
    return Directory(::opendir(path.constData()), &::closedir);
}

bool isNumber(const char* s)
{
    if (*s == '\0')
        return false;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9')
            return false;
    }
    return true;
}

// True when one of the process's descriptors is the file target. The links name
// the file the kernel opened, so they are compared with the target's resolved path;
// reading a link never touches the file itself, which a stat of it would.
bool holds(int procFd, const char* pid, const QByteArray& target)
{
    const int fdDir =
        ::openat(procFd, (QByteArray(pid) + "/fd").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0)
        return false; // another user's process, or gone meanwhile
    Directory entries(::fdopendir(fdDir), &::closedir);
    if (!entries) {
        ::close(fdDir);
        return false;
    }
    char link[PATH_MAX];
    while (const dirent* entry = ::readdir(entries.get())) {
        const ssize_t length = ::readlinkat(fdDir, entry->d_name, link, sizeof link);
        if (length == target.size() && target == QByteArrayView(link, length))
            return true;
    }
    return false;
}

} // namespace

int findDeviceHolder(const QByteArray& path, DeviceHolder& holder)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return -errno;
    const QByteArray target(resolved);
    const Directory proc = openDirectory("/proc");
    if (!proc)
        return -errno;
    const QByteArray self = QByteArray::number(::getpid());
    while (const dirent* entry = ::readdir(proc.get())) {
        if (!isNumber(entry->d_name) || self == entry->d_name)
            continue;
        if (!holds(::dirfd(proc.get()), entry->d_name, target))
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(QLatin1String(entry->d_name)));
        QString program;
        if (comm.open(QIODevice::ReadOnly))
            program = QString::fromLocal8Bit(comm.readAll().trimmed());
        holder = {static_cast<pid_t>(std::atol(entry->d_name)), program};
        return 1;
    }
    return 0;
}
