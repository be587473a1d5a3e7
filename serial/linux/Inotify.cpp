// SPDX-License-Identifier: MIT
#include "serial/linux/Inotify.h"

#include <cerrno>
#include <unistd.h>

// Each wrapper returns the call's non-negative result as it is, or errno negated.
int openInotify()
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

int addInotifyWatch(int inotify, const QByteArray& path, std::uint32_t mask)
{
    const int watch = ::inotify_add_watch(inotify, path.constData(), mask);
    return watch >= 0 ? watch : -errno;
}

int removeInotifyWatch(int inotify, int watch)
{
    return ::inotify_rm_watch(inotify, watch) == 0 ? 0 : -errno;
}

long readInotify(int inotify, char* buffer, std::size_t size)
{
    // Only a signal's interruption is retried; any other failure leaves the loop at once.
    for (;;) {
        const ssize_t n = ::read(inotify, buffer, size);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        // EAGAIN is what a non-blocking inotify descriptor gives on an empty queue, so it becomes
        // 0 and is kept apart from a real failure.
        return errno == EAGAIN ? 0 : -static_cast<long>(errno);
    }
}
