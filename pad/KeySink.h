// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Where the pad's key events end up: the X server, a virtual keyboard in the kernel,
// or a recorder in tests. main chooses one and hands it in.
class KeySink
{
public:
    virtual ~KeySink() = default;
    // virtualKey is one of the button map's letter codes (upper-case ASCII, 'A'..'Z');
    // the keyboard layer never passes anything else.
    virtual void sendKey(std::uint8_t virtualKey, bool down) = 0;
    // Sends what sendKey has queued. A sink may hold one sample's key events and send
    // them together here; the keyboard calls it after a sample's last key and after
    // releasing held keys.
    virtual void flush() {}
    // A key of a map the user chose, by its X keysym (one of pad/KeyNames). Only the
    // desktop's sinks can send these; main never hands a user map to any other, so the
    // recorders of tests and benchmarks need not care.
    virtual void sendKeysym(std::uint32_t keysym, bool down)
    {
        (void)keysym;
        (void)down;
    }
};
