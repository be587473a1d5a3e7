// SPDX-License-Identifier: MIT
#include "pad/Keyboard.h"

#include "pad/ButtonMap.h"
#include "pad/KeyGate.h"
#include "pad/KeyNames.h"
#include "pad/KeySink.h"

#include <algorithm>

void Keyboard::setSink(KeySink* sink)
{
    releaseHeldKeys();
    sink_ = sink;
}

void Keyboard::keybd_event(BYTE bVk, BYTE /*bScan*/, DWORD dwFlags, ULONG_PTR /*dwExtraInfo*/)
{
    if (!isPadKey(bVk))
        return;
    sendKey(letterKeysym(bVk), (dwFlags & KEYEVENTF_KEYUP) == 0, Up::always);
}

bool Keyboard::mayPass()
{
    return !gate_ || gate_->keysMayPass();
}

void Keyboard::sendKey(std::uint32_t keysym, bool down, Up up)
{
    // Shut, the desktop gets nothing, so nothing is held there either.
    if (!mayPass())
        return;
    const auto held = std::find(held_.begin(), held_.end(), keysym);
    if (down) {
        if (held == held_.end())
            held_.push_back(keysym);
    } else if (held != held_.end()) {
        held_.erase(held);
    } else if (up == Up::ifHeld) {
        return;
    }
    if (sink_)
        sink_->sendKey(keysym, down);
}

bool Keyboard::holds(std::uint32_t keysym) const
{
    return std::find(held_.begin(), held_.end(), keysym) != held_.end();
}

void Keyboard::releaseHeldKeys()
{
    // Last pressed first, as a combination is let go. Past the gate: what is held went
    // through it while it was open, and must come up even if it has shut since.
    while (!held_.empty()) {
        const std::uint32_t keysym = held_.back();
        held_.pop_back();
        if (sink_)
            sink_->sendKey(keysym, false);
    }
    flush();
}

void Keyboard::flush()
{
    if (sink_)
        sink_->flush();
}
