// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A key a button may send is an X keysym, named as X names it (what xev prints), or
// written as the one character it types. The names are libxkbcommon's, the list X
// itself keeps; only its keysym tables are used here, which read no file and make no
// system call, so the layer stays free of the operating system. Where a keysym lies on
// a keyboard is the sinks' business (keys/), under the layout in force.

// The keysym of a key word, or 0. Names match exactly, as X does: "Return" is a key,
// "return" is not. A single character stands for its own keysym ("ä", "<"), except the
// map's own syntax characters, which are spelled by name (see syntaxCharacterName).
std::uint32_t keysymFromWord(std::string_view word);

// The name of a character the map's syntax reserves ("+" is "plus"), or nullptr.
const char* syntaxCharacterName(std::string_view word);

// The name X gives the keysym; empty for 0.
std::string keysymName(std::uint32_t keysym);

// The Linux input key code (KEY_*) of the keysym's place on a US keyboard at its first
// level, or 0 for a keysym off that keyboard's main keys: the place a virtual keyboard
// falls back on when no layout can be had. The X server's evdev keycode is this plus 8.
std::uint16_t usPosition(std::uint32_t keysym);

// The keysym of the default map's letter key for a virtual-key code 'A'..'Z'.
constexpr std::uint32_t letterKeysym(std::uint8_t virtualKey)
{
    return 0x61u + static_cast<std::uint32_t>(virtualKey - 'A');
}
