// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

// Time for turbo buttons, owned by the mapper that asks it for wake-ups. The mapper
// asks only while a turbo button is held, so an idle pad costs no wake-ups at all.
class TurboClock
{
public:
    virtual ~TurboClock() = default;

    virtual std::int64_t nowMicroseconds() = 0;
    // Calls the owner's wake function at (or soon after) the given time, replacing any
    // earlier request.
    virtual void wakeAt(std::int64_t microseconds) = 0;
    virtual void cancelWake() = 0;

    void setOnWake(std::function<void()> onWake) { onWake_ = std::move(onWake); }

protected:
    void wake()
    {
        if (onWake_)
            onWake_();
    }

private:
    std::function<void()> onWake_;
};
