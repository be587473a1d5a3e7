// SPDX-License-Identifier: MIT
#include "app/TurboTimer.h"

TurboTimer::TurboTimer()
{
    clock_.start();
    timer_.setSingleShot(true);
    // 30 Hz means 16 ms halves: the coarse timer's 5 % slack would show.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { wake(); });
}

std::int64_t TurboTimer::nowMicroseconds()
{
    return clock_.nsecsElapsed() / 1000;
}

void TurboTimer::wakeAt(std::int64_t microseconds)
{
    const std::int64_t delay = microseconds - nowMicroseconds();
    // Rounded up: waking early would find nothing due and ask again.
    timer_.start(static_cast<int>(delay > 0 ? (delay + 999) / 1000 : 0));
}

void TurboTimer::cancelWake()
{
    timer_.stop();
}
