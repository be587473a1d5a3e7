// SPDX-License-Identifier: MIT
#pragma once

#include "pad/PointerSink.h"

#include <array>
#include <cstddef>
#include <cstdint>

class XTestKeySink;
struct xcb_connection_t;

// Moves the pointer and presses its buttons through XTest, on the keys' own connection,
// so that a click sent after a key reaches the server after it. Relative motion, never
// a warp: the server moves the pointer from wherever it is. Lets go of every button it
// holds when it goes; the keys' guardian lets go of them when the program dies, and a
// button another copy on the display holds stays down for it (see XTestKeySink).
class XTestPointerSink final : public PointerSink
{
public:
    // keys must outlive this sink.
    explicit XTestPointerSink(XTestKeySink& keys);
    ~XTestPointerSink() override;

    XTestPointerSink(const XTestPointerSink&) = delete;
    XTestPointerSink& operator=(const XTestPointerSink&) = delete;

    void move(int dx, int dy) override;
    void button(MouseButton button, bool down) override;
    void wheel(int notches) override;
    void flush() override;

private:
    void fakeButton(unsigned char x11Button, bool down);

    void release(std::size_t index);

    XTestKeySink& keys_;
    xcb_connection_t* connection_;
    std::array<bool, 3> held_{};
    std::uint32_t queuedUps_ = 0; // X buttons whose release waits for the flush
};
