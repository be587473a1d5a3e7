// SPDX-License-Identifier: MIT
#include "serial/linux/PathStatus.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <sys/stat.h>

int pathPresent(const QByteArray& path)
{
    struct stat info
    {
    };
    return ::lstat(path.constData(), &info) == 0 ? 0 : -errno;
}

int resolvePath(const QByteArray& path, QByteArray& resolved)
{
    char* found = ::realpath(path.constData(), nullptr);
    if (!found)
        return -errno;
    resolved = QByteArray(found);
    std::free(found);
    return 0;
}

int pollHangUp(int fd)
{
    pollfd line{fd, POLLIN | POLLRDHUP, 0};
    const int ready = ::poll(&line, 1, 0);
    if (ready < 0)
        return -errno;
    return ready == 1 && (line.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0 ? 1 : 0;
}
