// SPDX-License-Identifier: MIT
#include "keys/XTestPointerSink.h"

#include "keys/KeysLog.h"
#include "keys/XTestKeySink.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <xcb/xtest.h>

namespace {

// X numbers the buttons 1 left, 2 middle, 3 right; the wheel is 4 (up) and 5 (down).
constexpr std::array<unsigned char, 3> kX11Buttons{1, 2, 3};
constexpr unsigned char kWheelUp = 4;
constexpr unsigned char kWheelDown = 5;

// Pins a motion delta to the 16-bit range XTest carries, so an out-of-range value saturates
// instead of wrapping; for example 40000 becomes 32767 and -40000 becomes -32768.
std::int16_t clamped(int value)
{
    return static_cast<std::int16_t>(std::clamp<int>(
        value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

} // namespace

XTestPointerSink::XTestPointerSink(XTestKeySink& keys) : keys_(keys), connection_(keys.connection())
{
}

XTestPointerSink::~XTestPointerSink()
{
    // Sends a release for each button still marked held, then flushes, so those releases leave now
    // and the key sink hears of them through flush().
    for (std::size_t b = 0; b < held_.size(); ++b) {
        if (held_[b])
            release(b);
    }
    flush();
}

void XTestPointerSink::move(int dx, int dy)
{
    // Detail 1 makes the motion relative to where the pointer is.
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_NONE, clamped(dx),
                        clamped(dy), 0);
}

void XTestPointerSink::button(MouseButton button, bool down)
{
    const auto index = static_cast<std::size_t>(button);
    qCDebug(lcKeys, "pointer button %u %s", unsigned{kX11Buttons[index]}, down ? "down" : "up");
    if (!down) {
        release(index);
        return;
    }
    // Marked held and announced to the key sink before the press goes out.
    held_[index] = true;
    keys_.holdButton(kX11Buttons[index]);
    fakeButton(kX11Buttons[index], true);
}

void XTestPointerSink::release(std::size_t index)
{
    // Marked up only once the release is sent: a death before leaves the guardian a
    // superfluous release, never a missing one.
    held_[index] = false;
    const unsigned char x11Button = kX11Buttons[index];
    // The key sink decides whether this release may be sent; when it may not, no event goes out
    // and nothing is queued.
    if (!keys_.mayReleaseButton(x11Button))
        return;
    fakeButton(x11Button, false);
    // Bits are indexed by X button number, so left (1) sets bit 1 and right (3) sets bit 3.
    queuedUps_ |= 1u << x11Button;
}

void XTestPointerSink::wheel(int notches)
{
    // Zero notches sends nothing, because the loop runs no times; -2 sends two press-release pairs
    // of button 5.
    const unsigned char x11Button = notches > 0 ? kWheelUp : kWheelDown;
    for (int n = std::abs(notches); n > 0; --n) {
        fakeButton(x11Button, true);
        fakeButton(x11Button, false);
    }
}

void XTestPointerSink::fakeButton(unsigned char x11Button, bool down)
{
    xcb_test_fake_input(connection_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, x11Button,
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void XTestPointerSink::flush()
{
    // The key sink is told of a release only after the flush has sent it, and only for buttons 1
    // to 3.
    xcb_flush(connection_);
    for (const unsigned char x11Button : kX11Buttons) {
        if (queuedUps_ & (1u << x11Button))
            keys_.buttonReleased(x11Button);
    }
    queuedUps_ = 0;
}
