// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// A key a button may send, named as X names its keysym (what xev prints). Both sinks
// reach the same keys: XTest looks the keysym up in the current layout, the virtual
// keyboard sends the key found at that keysym's place on a US keyboard.
struct KeyName
{
    const char* name;
    std::uint32_t keysym;
    // The Linux input key code (KEY_*) of the key's place on a US keyboard; the X
    // server's evdev keycode is this plus 8.
    std::uint16_t usPosition;
};

// Every key the map may name, letters and digits included. Names match exactly, as X
// does: "Return" is a key, "return" is not.
std::span<const KeyName> knownKeys();

const KeyName* findKeyName(std::string_view name);
const KeyName* findKeysym(std::uint32_t keysym);

// The keysym of the default map's letter key for a virtual-key code 'A'..'Z'.
constexpr std::uint32_t letterKeysym(std::uint8_t virtualKey)
{
    return 0x61u + static_cast<std::uint32_t>(virtualKey - 'A');
}
