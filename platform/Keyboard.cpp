/*
 * Takes calls in keybd_event's shape and accepts only the button map's virtual keys. It records
 * which of them are down in a bit mask and passes each event to the installed injector as a
 * lower-case letter. install first releases held keys through the old injector, then switches.
 * releaseHeldKeys sends a key-up for each set bit through keybd_event itself, which clears the
 * bits.
 */
#include "platform/Keyboard.h"

#include "pad/ButtonMap.h"

namespace {

KeyInjector* g_injector = nullptr;
// Bit i stands for row i of kButtonMap.
std::uint8_t g_held = 0;

int mapIndex(BYTE virtualKey)
{
    for (int i = 0; i < static_cast<int>(kButtonMap.size()); ++i) {
        if (kButtonMap[static_cast<std::size_t>(i)].virtualKey == virtualKey)
            return i;
    }
    return -1;
}

char letterOf(BYTE virtualKey)
{
    // An upper-case letter code maps to its lower-case letter: 'A' gives 'a'.
    return static_cast<char>(virtualKey - 'A' + 'a');
}

} // namespace

void keybd_event(BYTE bVk, BYTE /*bScan*/, DWORD dwFlags, ULONG_PTR /*dwExtraInfo*/)
{
    const int index = mapIndex(bVk);
    if (index < 0)
        return;
    const bool down = (dwFlags & KEYEVENTF_KEYUP) == 0;
    const auto bit = static_cast<std::uint8_t>(1u << index);
    if (down)
        g_held = static_cast<std::uint8_t>(g_held | bit);
    else
        g_held = static_cast<std::uint8_t>(g_held & ~bit);
    if (g_injector)
        g_injector->inject(letterOf(bVk), down);
}

namespace keyboard {

void install(KeyInjector* injector)
{
    releaseHeldKeys();
    g_injector = injector;
}

void releaseHeldKeys()
{
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        if (g_held & (1u << i))
            keybd_event(kButtonMap[i].virtualKey, 0, KEYEVENTF_KEYUP, 0);
    }
}

std::uint8_t heldKeys()
{
    return g_held;
}

} // namespace keyboard
