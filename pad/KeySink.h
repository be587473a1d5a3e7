// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Where the pad's key events end up: the X server, a virtual keyboard in the kernel,
// or a recorder in tests. main chooses one and hands it in.
class KeySink
{
public:
    virtual ~KeySink() = default;
    // One key event, by its X keysym (pad/KeyNames), whatever map it came from: the
    // default letters are keysyms too. A sink drops a key it cannot send.
    virtual void sendKey(std::uint32_t keysym, bool down) = 0;
    // Sends what sendKey has queued. A sink may hold one sample's key events and send
    // them together here; the keyboard calls it after a sample's last key and after
    // releasing held keys.
    virtual void flush() {}
    // Whether this sink can send the key at all: a virtual keyboard has only the keys
    // it was made with; the X server takes any key.
    virtual bool canSend(std::uint32_t keysym) const
    {
        (void)keysym;
        return true;
    }
};
