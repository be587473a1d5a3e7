// SPDX-License-Identifier: MIT
#pragma once

#include "pad/PointerSink.h"

#include <array>

class XTestKeySink;
struct xcb_connection_t;

// Moves the pointer and presses its buttons through XTest, on the keys' own connection,
// so that a click sent after a key reaches the server after it. Relative motion, never
// a warp: the server moves the pointer from wherever it is. Lets go of every button it
// holds when it goes.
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

    xcb_connection_t* connection_;
    std::array<bool, 3> held_{};
};
