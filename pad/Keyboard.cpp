// SPDX-License-Identifier: MIT
#include "pad/Keyboard.h"

#include "pad/ButtonMap.h"
#include "pad/KeySink.h"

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

void Keyboard::releaseHeldKeys()
{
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
