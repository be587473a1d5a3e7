// SPDX-License-Identifier: MIT
#pragma once

#include "pad/TurboClock.h"

#include <QElapsedTimer>
#include <QTimer>

// The turbo buttons' clock on the UI thread's event loop. Its timer runs only while
// the mapper has asked for a wake-up, that is while a turbo button is held.
class TurboTimer final : public TurboClock
{
public:
    TurboTimer();

    std::int64_t nowMicroseconds() override;
    void wakeAt(std::int64_t microseconds) override;
    void cancelWake() override;

    bool waiting() const { return timer_.isActive(); }

private:
    QElapsedTimer clock_;
    QTimer timer_;
};
