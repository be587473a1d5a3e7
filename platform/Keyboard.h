#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using DWORD = std::uint32_t;
using ULONG_PTR = std::uintptr_t;

inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;

// Places one key event for a pad letter into the desktop's keyboard input, as if
// typed. bVk is the letter's upper-case ASCII code; codes outside the button map are
// ignored so that no byte can ever reach another key. bScan and dwExtraInfo are
// accepted for the call's usual shape and not used.
void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo);

// What actually delivers key events: XTest in the program, a recorder in tests.
class KeyInjector
{
public:
    virtual ~KeyInjector() = default;
    // letter is 'a'..'z'.
    virtual void inject(char letter, bool down) = 0;
};

namespace keyboard {

// Routes keybd_event to injector (not owned); nullptr injects nothing. Keys still
// held by the previous injector are released through it first.
void install(KeyInjector* injector);

// Releases every key this program holds down. A key left down on X11 is
// auto-repeated by the server for ever, so this runs whenever sampling stops and
// whenever the program ends.
void releaseHeldKeys();

// Bit i set: the i-th key of the button map is held down by this program.
std::uint8_t heldKeys();

} // namespace keyboard
