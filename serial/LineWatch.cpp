// SPDX-License-Identifier: MIT
#include "serial/LineWatch.h"

#include <cerrno>
#include <sys/epoll.h>

int LineWatch::watch(int deviceFd)
{
    UniqueFd epoll(epoll_create1(EPOLL_CLOEXEC));
    if (!epoll)
        return errno;
    epoll_event line{};
    // EPOLLRDHUP also reports the other end closing, and EPOLLET reports each change once.
    line.events = EPOLLIN | EPOLLET | EPOLLRDHUP;
    if (epoll_ctl(epoll.get(), EPOLL_CTL_ADD, deviceFd, &line) != 0)
        return errno;
    // Stored only after the device is registered, so a failure leaves the earlier set in place.
    epoll_ = std::move(epoll);
    return 0;
}

LineWatch::Events LineWatch::take()
{
    Events events;
    if (!epoll_)
        return events;
    epoll_event ready{};
    // A zero timeout only polls; one event suffices because deviceFd is the set's only member.
    if (epoll_wait(epoll_.get(), &ready, 1, 0) == 1) {
        events.received = (ready.events & EPOLLIN) != 0;
        events.hungUp = (ready.events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP)) != 0;
    }
    return events;
}
