// SPDX-License-Identifier: MIT
#include "serial/linux/PathStatus.h"

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>

int pathPresent(const QByteArray& path)
{
    struct stat info
    {
    };
    // lstat does not follow a final symbolic link, which is how a link whose target is gone still
    // counts as present.
    return ::lstat(path.constData(), &info) == 0 ? 0 : -errno;
}

int resolvePath(const QByteArray& path, QByteArray& resolved)
{
    // With a null buffer realpath allocates the result with malloc, so it is copied into the
    // QByteArray and then released with free.
    char* found = ::realpath(path.constData(), nullptr);
    if (!found)
        return -errno;
    resolved = QByteArray(found);
    std::free(found);
    return 0;
}

int pathType(const QByteArray& path, mode_t& type)
{
    struct stat info
    {
    };
    if (::stat(path.constData(), &info) != 0)
        return -errno;
    type = info.st_mode & S_IFMT;
    return 0;
}

int pathGroupName(const QByteArray& path, QByteArray& name)
{
    struct stat info
    {
    };
    if (::stat(path.constData(), &info) != 0)
        return -errno;
    // getgrgid returns null both when no group has this id and on failure; clearing errno first
    // tells the two apart, the first becoming -ENOENT.
    errno = 0;
    const struct group* owner = ::getgrgid(info.st_gid);
    if (!owner)
        return errno != 0 ? -errno : -ENOENT;
    name = QByteArray(owner->gr_name);
    return 0;
}

int pollHangUp(int fd)
{
    pollfd line{fd, POLLIN | POLLRDHUP, 0};
    // A zero time-out makes poll only look, never wait.
    const int ready = ::poll(&line, 1, 0);
    if (ready < 0)
        return -errno;
    return ready == 1 && (line.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0 ? 1 : 0;
}
