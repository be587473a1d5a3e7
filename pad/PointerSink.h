// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

enum class MouseButton : std::uint8_t
{
    left,
    middle,
    right,
};

// Where the pad's pointer words end up: XTest on the keys' connection, a virtual mouse
// in the kernel, or a recorder in tests.
class PointerSink
{
public:
    virtual ~PointerSink() = default;
    // Relative motion, in pixels (XTest) or device counts (uinput); y grows downwards.
    virtual void move(int dx, int dy) = 0;
    virtual void button(MouseButton button, bool down) = 0;
    // Wheel notches, positive away from the user (up).
    virtual void wheel(int notches) = 0;
    // Sends what was queued; called after each sample's and each tick's events.
    virtual void flush() {}
};
