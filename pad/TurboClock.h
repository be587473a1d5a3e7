// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

class ButtonMapper;

// Time for turbo buttons. The mapper asks to be woken only while a turbo button is
// held, so an idle pad costs no wake-ups at all.
class TurboClock
{
public:
    virtual std::int64_t nowMicroseconds() = 0;
    // Calls ButtonMapper::turboTick at (or soon after) the given time, replacing any
    // earlier request.
    virtual void wakeAt(std::int64_t microseconds) = 0;
    virtual void cancelWake() = 0;

protected:
    ~TurboClock() = default;
};
