// SPDX-License-Identifier: MIT
#include "pad/Keyboard.h"

#include "pad/ButtonMap.h"
#include "pad/ButtonMapper.h"
#include "pad/KeySink.h"

#include <algorithm>

namespace {

int mapIndex(BYTE virtualKey)
{
    for (int i = 0; i < static_cast<int>(kButtonMap.size()); ++i) {
        if (kButtonMap[static_cast<std::size_t>(i)].virtualKey == virtualKey)
            return i;
    }
    return -1;
}

} // namespace

void Keyboard::setSink(KeySink* sink)
{
    releaseHeldKeys();
    sink_ = sink;
}

void Keyboard::keybd_event(BYTE bVk, BYTE /*bScan*/, DWORD dwFlags, ULONG_PTR /*dwExtraInfo*/)
{
    const int index = mapIndex(bVk);
    if (index < 0)
        return;
    const bool down = (dwFlags & KEYEVENTF_KEYUP) == 0;
    const auto bit = static_cast<std::uint8_t>(1u << index);
    held_ = static_cast<std::uint8_t>(down ? held_ | bit : held_ & ~bit);
    if (sink_)
        sink_->sendKey(bVk, down);
}

void Keyboard::sendMappedKey(std::uint32_t keysym, bool down)
{
    const auto held = std::find(heldMapped_.begin(), heldMapped_.end(), keysym);
    if (down && held == heldMapped_.end())
        heldMapped_.push_back(keysym);
    else if (!down && held != heldMapped_.end())
        heldMapped_.erase(held);
    if (sink_)
        sink_->sendKeysym(keysym, down);
}

bool Keyboard::holdsMappedKey(std::uint32_t keysym) const
{
    return std::find(heldMapped_.begin(), heldMapped_.end(), keysym) != heldMapped_.end();
}

void Keyboard::releaseHeldKeys()
{
    // First, so that no turbo presses a key again behind the release.
    if (mapper_)
        mapper_->stop();
    // Last pressed first, as a combination is let go.
    while (!heldMapped_.empty())
        sendMappedKey(heldMapped_.back(), false);
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        if (held_ & (1u << i))
            keybd_event(kButtonMap[i].virtualKey, 0, KEYEVENTF_KEYUP, 0);
    }
    flush();
}

void Keyboard::flush()
{
    if (sink_)
        sink_->flush();
}
