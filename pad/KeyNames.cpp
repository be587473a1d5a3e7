// SPDX-License-Identifier: MIT
#include "pad/KeyNames.h"

#include <array>
#include <xkbcommon/xkbcommon.h>

namespace {

struct UsKey
{
    std::uint32_t keysym;
    std::uint16_t position; // the kernel's KEY_* code
};

// The US keyboard's main keys, for a virtual keyboard that has no layout to ask.
constexpr std::array kUsKeys = std::to_array<UsKey>({
    {0x61, 30},    // a
    {0x62, 48},    // b
    {0x63, 46},    // c
    {0x64, 32},    // d
    {0x65, 18},    // e
    {0x66, 33},    // f
    {0x67, 34},    // g
    {0x68, 35},    // h
    {0x69, 23},    // i
    {0x6a, 36},    // j
    {0x6b, 37},    // k
    {0x6c, 38},    // l
    {0x6d, 50},    // m
    {0x6e, 49},    // n
    {0x6f, 24},    // o
    {0x70, 25},    // p
    {0x71, 16},    // q
    {0x72, 19},    // r
    {0x73, 31},    // s
    {0x74, 20},    // t
    {0x75, 22},    // u
    {0x76, 47},    // v
    {0x77, 17},    // w
    {0x78, 45},    // x
    {0x79, 21},    // y
    {0x7a, 44},    // z
    {0x31, 2},     // 1
    {0x32, 3},     // 2
    {0x33, 4},     // 3
    {0x34, 5},     // 4
    {0x35, 6},     // 5
    {0x36, 7},     // 6
    {0x37, 8},     // 7
    {0x38, 9},     // 8
    {0x39, 10},    // 9
    {0x30, 11},    // 0
    {0x20, 57},    // space
    {0x27, 40},    // apostrophe
    {0x2c, 51},    // comma
    {0x2d, 12},    // minus
    {0x2e, 52},    // period
    {0x2f, 53},    // slash
    {0x3b, 39},    // semicolon
    {0x3d, 13},    // equal
    {0x5b, 26},    // bracketleft
    {0x5c, 43},    // backslash
    {0x5d, 27},    // bracketright
    {0x60, 41},    // grave
    {0xff08, 14},  // BackSpace
    {0xff09, 15},  // Tab
    {0xff0d, 28},  // Return
    {0xff13, 119}, // Pause
    {0xff14, 70},  // Scroll_Lock
    {0xff1b, 1},   // Escape
    {0xff50, 102}, // Home
    {0xff51, 105}, // Left
    {0xff52, 103}, // Up
    {0xff53, 106}, // Right
    {0xff54, 108}, // Down
    {0xff55, 104}, // Prior
    {0xff56, 109}, // Next
    {0xff57, 107}, // End
    {0xff61, 99},  // Print
    {0xff63, 110}, // Insert
    {0xff67, 127}, // Menu
    {0xff7f, 69},  // Num_Lock
    {0xff8d, 96},  // KP_Enter
    {0xffaa, 55},  // KP_Multiply
    {0xffab, 78},  // KP_Add
    {0xffad, 74},  // KP_Subtract
    {0xffae, 83},  // KP_Decimal
    {0xffaf, 98},  // KP_Divide
    {0xffb0, 82},  // KP_0
    {0xffb1, 79},  // KP_1
    {0xffb2, 80},  // KP_2
    {0xffb3, 81},  // KP_3
    {0xffb4, 75},  // KP_4
    {0xffb5, 76},  // KP_5
    {0xffb6, 77},  // KP_6
    {0xffb7, 71},  // KP_7
    {0xffb8, 72},  // KP_8
    {0xffb9, 73},  // KP_9
    {0xffbe, 59},  // F1
    {0xffbf, 60},  // F2
    {0xffc0, 61},  // F3
    {0xffc1, 62},  // F4
    {0xffc2, 63},  // F5
    {0xffc3, 64},  // F6
    {0xffc4, 65},  // F7
    {0xffc5, 66},  // F8
    {0xffc6, 67},  // F9
    {0xffc7, 68},  // F10
    {0xffc8, 87},  // F11
    {0xffc9, 88},  // F12
    {0xffca, 183}, // F13
    {0xffcb, 184}, // F14
    {0xffcc, 185}, // F15
    {0xffcd, 186}, // F16
    {0xffce, 187}, // F17
    {0xffcf, 188}, // F18
    {0xffd0, 189}, // F19
    {0xffd1, 190}, // F20
    {0xffd2, 191}, // F21
    {0xffd3, 192}, // F22
    {0xffd4, 193}, // F23
    {0xffd5, 194}, // F24
    {0xffe1, 42},  // Shift_L
    {0xffe2, 54},  // Shift_R
    {0xffe3, 29},  // Control_L
    {0xffe4, 97},  // Control_R
    {0xffe5, 58},  // Caps_Lock
    {0xffe9, 56},  // Alt_L
    {0xffea, 100}, // Alt_R
    {0xffeb, 125}, // Super_L
    {0xffec, 126}, // Super_R
    {0xffff, 111}, // Delete
});

// A character of the map's syntax: entries, button and output, combinations, turbo,
// gamepad controls, and the folder separator that a later syntax may want.
struct SyntaxCharacter
{
    char character;
    const char* name;
};
constexpr std::array kSyntaxCharacters = std::to_array<SyntaxCharacter>({
    {'+', "plus"},
    {',', "comma"},
    {'=', "equal"},
    {'@', "at"},
    {'/', "slash"},
    {':', "colon"},
});

// The one code point of a word that is a single UTF-8 character, or 0.
char32_t singleCharacter(std::string_view word)
{
    if (word.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(word[0]);
    std::size_t length = 0;
    char32_t point = 0;
    if (lead < 0x80) {
        length = 1;
        point = lead;
    } else if ((lead & 0xe0) == 0xc0) {
        length = 2;
        point = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        point = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (word.size() != length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(word[i]);
        if ((next & 0xc0) != 0x80)
            return 0;
        point = (point << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and points past Unicode's end are no characters.
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kShortest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return 0;
    return point;
}

} // namespace

const char* syntaxCharacterName(std::string_view word)
{
    if (word.size() != 1)
        return nullptr;
    for (const SyntaxCharacter& reserved : kSyntaxCharacters) {
        if (word[0] == reserved.character)
            return reserved.name;
    }
    return nullptr;
}

std::uint32_t keysymFromWord(std::string_view word)
{
    // A NUL would end the name early for the library: "x\0y" is no "x".
    if (word.empty() || syntaxCharacterName(word) || word.find('\0') != std::string_view::npos)
        return 0;
    const std::string name(word);
    const xkb_keysym_t named = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    // VoidSymbol names the absence of a key, which no button can send.
    if (named != XKB_KEY_NoSymbol)
        return named == XKB_KEY_VoidSymbol ? 0 : named;
    const char32_t character = singleCharacter(word);
    // Control characters type nothing: Tab and Return are keys by their names.
    if (character < 0x20 || (character >= 0x7f && character < 0xa0))
        return 0;
    return xkb_utf32_to_keysym(character);
}

std::string keysymName(std::uint32_t keysym)
{
    if (keysym == XKB_KEY_NoSymbol)
        return {};
    char name[64];
    const int length = xkb_keysym_get_name(keysym, name, sizeof name);
    return length > 0 ? std::string(name, static_cast<std::size_t>(length)) : std::string();
}

std::uint16_t usPosition(std::uint32_t keysym)
{
    for (const UsKey& key : kUsKeys) {
        if (key.keysym == keysym)
            return key.position;
    }
    return 0;
}
