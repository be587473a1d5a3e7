// SPDX-License-Identifier: MIT
#include "pad/PointerMotion.h"

#include "pad/Keyboard.h"
#include "pad/PointerSink.h"

#include <algorithm>
#include <cmath>

namespace {

// Reduces a hold count to 0 or 1, so two presses of one direction move no faster than one: 2 gives
// 1, 0 gives 0.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

// True while any direction has a press. Up and down held together still count as moving, but
// moveTo then sends nothing.
bool PointerMotion::moving() const
{
    for (const int held : directions_) {
        if (held)
            return true;
    }
    return false;
}

bool PointerMotion::mayPass()
{
    // With no keyboard given, every button and notch passes.
    return !gateOf_ || gateOf_->mayPass();
}

// Speeds are per second and held time is in microseconds, hence the division by 1e6. rampMs is
// converted to microseconds first. Example: start 100, top 500, ramp 200 ms, held 100000 µs gives
// (1e7 + 400·1e10/400000)/1e6 = 10 + 10 = 20 pixels.
double PointerMotion::distance(std::int64_t held) const
{
    const double t = static_cast<double>(held);
    const double start = speed_.start;
    const double top = speed_.top;
    const double ramp = static_cast<double>(speed_.rampMs) * 1000.0;
    // A zero or negative ramp means top speed from the first moment.
    if (ramp <= 0)
        return top * t / 1e6;
    // The speed rises evenly, so the way travelled is the area under a ramp.
    if (t < ramp)
        return (start * t + (top - start) * t * t / (2 * ramp)) / 1e6;
    // Past the ramp, the distance is the whole ramp's area (start·ramp plus the triangle) plus top
    // speed for the rest. At t = ramp both branches give the same value, so the path never jumps.
    return (start * ramp + (top - start) * ramp / 2 + top * (t - ramp)) / 1e6;
}

void PointerMotion::moveTo(std::int64_t now)
{
    if (!moving() || now <= lastMove_) {
        lastMove_ = std::max(lastMove_, now);
        return;
    }
    // Opposite directions cancel, so up and down together give y = 0. With the order up, down,
    // left, right, right is +x and down is +y, which matches the sink's downward y.
    const int x = sign(directions_[3]) - sign(directions_[2]);
    const int y = sign(directions_[1]) - sign(directions_[0]);
    // The step is the difference of two cumulative distances from the motion's start. The ramp
    // keeps its shape however the ticks fall.
    const double way = distance(now - motionStart_) - distance(lastMove_ - motionStart_);
    // Advanced even when the directions cancel, so the cancelled time is never sent later.
    lastMove_ = now;
    if (!x && !y)
        return;
    // Along a diagonal each axis gets 1/sqrt(2) of the way, so the speed is the same.
    const double share = x && y ? std::sqrt(0.5) : 1.0;
    restX_ += way * share * x;
    restY_ += way * share * y;
    // Truncation toward zero leaves each axis's fraction in the rest. A rest of 2.7 sends 2 and
    // keeps 0.7; a rest of −1.4 sends −1 and keeps −0.4.
    const int dx = static_cast<int>(restX_);
    const int dy = static_cast<int>(restY_);
    restX_ -= dx;
    restY_ -= dy;
    if ((dx || dy) && sink_)
        sink_->move(dx, dy);
}

void PointerMotion::press(PointerAction action, std::int64_t now)
{
    const auto index = static_cast<std::size_t>(action);
    switch (action) {
    case PointerAction::up:
    case PointerAction::down:
    case PointerAction::left:
    case PointerAction::right:
        // A direction joining a running motion first sends the way due under the old directions,
        // and the ramp keeps running. A first direction restarts the ramp and drops old fractions.
        if (moving()) {
            moveTo(now);
        } else {
            motionStart_ = lastMove_ = now;
            restX_ = restY_ = 0;
        }
        ++directions_[index];
        break;
    case PointerAction::clickLeft:
    case PointerAction::clickMiddle:
    case PointerAction::clickRight:
        // The click actions follow the four directions, so index − 4 is 0 to 2. Only a button's
        // first press sends it down, and only through the gate. sent_ records that the desktop got
        // it, so the last release sends it up even if the gate has shut since.
        if (buttons_[index - 4]++ == 0 && sink_ && mayPass()) {
            sent_[index - 4] = true;
            sink_->button(static_cast<MouseButton>(index - 4), true);
        }
        break;
    case PointerAction::wheelUp:
    case PointerAction::wheelDown:
        // The first wheel press sends one notch at once and counts it, so tick's next notch falls
        // kNotchMicroseconds after the press.
        if (wheels_[index - 7]++ == 0) {
            wheelStart_[index - 7] = now;
            notches_[index - 7] = 1;
            if (sink_ && mayPass())
                sink_->wheel(action == PointerAction::wheelUp ? 1 : -1);
        }
        break;
    }
}

void PointerMotion::release(PointerAction action, std::int64_t now)
{
    const auto index = static_cast<std::size_t>(action);
    switch (action) {
    case PointerAction::up:
    case PointerAction::down:
    case PointerAction::left:
    case PointerAction::right:
        // Motion up to now is sent under the directions that still include this one, before its
        // count drops.
        moveTo(now);
        if (directions_[index])
            --directions_[index];
        break;
    case PointerAction::clickLeft:
    case PointerAction::clickMiddle:
    case PointerAction::clickRight:
        // Past the gate: a button down on the desktop comes up, wherever the user is.
        if (buttons_[index - 4] && --buttons_[index - 4] == 0 && sent_[index - 4]) {
            sent_[index - 4] = false;
            sink_->button(static_cast<MouseButton>(index - 4), false);
        }
        break;
    case PointerAction::wheelUp:
    case PointerAction::wheelDown:
        if (wheels_[index - 7])
            --wheels_[index - 7];
        break;
    }
}

void PointerMotion::tick(std::int64_t now)
{
    // Motion is sent at most once per tick interval. In between, a press or release already brings
    // it up to date.
    if (moving() && now >= lastMove_ + kTickMicroseconds)
        moveTo(now);
    for (std::size_t w = 0; w < wheels_.size(); ++w) {
        if (!wheels_[w])
            continue;
        int due = 0;
        // Counts every notch whose time has passed. Example: start 0, notches 1, now 350000 makes
        // 100000, 200000 and 300000 due, so due = 3 and notches becomes 4.
        while (wheelStart_[w] + notches_[w] * kNotchMicroseconds <= now) {
            ++notches_[w];
            ++due;
        }
        // Counted while the gate is shut too, so that no burst follows its opening.
        if (due && sink_ && mayPass())
            sink_->wheel(w == 0 ? due : -due);
    }
}

std::int64_t PointerMotion::nextWake() const
{
    // -1 means no wake-up. The earliest of the motion tick and each held wheel's next notch wins.
    std::int64_t next = moving() ? lastMove_ + kTickMicroseconds : -1;
    for (std::size_t w = 0; w < wheels_.size(); ++w) {
        const std::int64_t notch = wheelStart_[w] + notches_[w] * kNotchMicroseconds;
        if (wheels_[w] && (next < 0 || notch < next))
            next = notch;
    }
    return next;
}

void PointerMotion::releaseButtons()
{
    // Only buttons the desktop saw go up. buttons_ keeps its counts, so the later releases find
    // sent_ false and send nothing.
    for (std::size_t b = 0; b < sent_.size(); ++b) {
        if (sent_[b])
            sink_->button(static_cast<MouseButton>(b), false);
    }
    sent_ = {};
    flush();
}

void PointerMotion::stop()
{
    releaseButtons();
    buttons_ = {};
    directions_ = {};
    wheels_ = {};
    flush();
}

void PointerMotion::flush()
{
    if (sink_)
        sink_->flush();
}
