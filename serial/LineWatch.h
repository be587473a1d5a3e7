// SPDX-License-Identifier: MIT
#pragma once

#include "base/UniqueFd.h"

// Watches a device descriptor through an edge-triggered epoll set whose own
// descriptor the event loop polls. Edge-triggered so that bytes a handler leaves
// unread raise no new wake-up until more arrive, and a hung-up device reports once
// instead of for ever.
class LineWatch
{
public:
    struct Events
    {
        bool received = false;
        bool hungUp = false;
    };

    // Returns 0 or an errno value.
    int watch(int deviceFd);
    void stop() { epoll_.reset(); }

    // The descriptor that turns readable when take() has something to report.
    int handle() const { return epoll_.get(); }
    // What happened on the device since the last call; never waits.
    Events take();

private:
    UniqueFd epoll_;
};
