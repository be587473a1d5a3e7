// SPDX-License-Identifier: MIT
#include "pad/KeyNames.h"

#include <array>

namespace {

// The keysym values are X's (keysymdef); the positions are the kernel's key codes.
constexpr std::array kKeys = std::to_array<KeyName>({
    {"a", 0x61, 30},
    {"b", 0x62, 48},
    {"c", 0x63, 46},
    {"d", 0x64, 32},
    {"e", 0x65, 18},
    {"f", 0x66, 33},
    {"g", 0x67, 34},
    {"h", 0x68, 35},
    {"i", 0x69, 23},
    {"j", 0x6a, 36},
    {"k", 0x6b, 37},
    {"l", 0x6c, 38},
    {"m", 0x6d, 50},
    {"n", 0x6e, 49},
    {"o", 0x6f, 24},
    {"p", 0x70, 25},
    {"q", 0x71, 16},
    {"r", 0x72, 19},
    {"s", 0x73, 31},
    {"t", 0x74, 20},
    {"u", 0x75, 22},
    {"v", 0x76, 47},
    {"w", 0x77, 17},
    {"x", 0x78, 45},
    {"y", 0x79, 21},
    {"z", 0x7a, 44},
    {"1", 0x31, 2},
    {"2", 0x32, 3},
    {"3", 0x33, 4},
    {"4", 0x34, 5},
    {"5", 0x35, 6},
    {"6", 0x36, 7},
    {"7", 0x37, 8},
    {"8", 0x38, 9},
    {"9", 0x39, 10},
    {"0", 0x30, 11},
    {"space", 0x20, 57},
    {"apostrophe", 0x27, 40},
    {"comma", 0x2c, 51},
    {"minus", 0x2d, 12},
    {"period", 0x2e, 52},
    {"slash", 0x2f, 53},
    {"semicolon", 0x3b, 39},
    {"equal", 0x3d, 13},
    {"bracketleft", 0x5b, 26},
    {"backslash", 0x5c, 43},
    {"bracketright", 0x5d, 27},
    {"grave", 0x60, 41},
    {"BackSpace", 0xff08, 14},
    {"Tab", 0xff09, 15},
    {"Return", 0xff0d, 28},
    {"Pause", 0xff13, 119},
    {"Scroll_Lock", 0xff14, 70},
    {"Escape", 0xff1b, 1},
    {"Home", 0xff50, 102},
    {"Left", 0xff51, 105},
    {"Up", 0xff52, 103},
    {"Right", 0xff53, 106},
    {"Down", 0xff54, 108},
    {"Prior", 0xff55, 104},
    {"Page_Up", 0xff55, 104},
    {"Next", 0xff56, 109},
    {"Page_Down", 0xff56, 109},
    {"End", 0xff57, 107},
    {"Print", 0xff61, 99},
    {"Insert", 0xff63, 110},
    {"Menu", 0xff67, 127},
    {"Num_Lock", 0xff7f, 69},
    {"KP_Enter", 0xff8d, 96},
    {"KP_Multiply", 0xffaa, 55},
    {"KP_Add", 0xffab, 78},
    {"KP_Subtract", 0xffad, 74},
    {"KP_Decimal", 0xffae, 83},
    {"KP_Divide", 0xffaf, 98},
    {"KP_0", 0xffb0, 82},
    {"KP_1", 0xffb1, 79},
    {"KP_2", 0xffb2, 80},
    {"KP_3", 0xffb3, 81},
    {"KP_4", 0xffb4, 75},
    {"KP_5", 0xffb5, 76},
    {"KP_6", 0xffb6, 77},
    {"KP_7", 0xffb7, 71},
    {"KP_8", 0xffb8, 72},
    {"KP_9", 0xffb9, 73},
    {"F1", 0xffbe, 59},
    {"F2", 0xffbf, 60},
    {"F3", 0xffc0, 61},
    {"F4", 0xffc1, 62},
    {"F5", 0xffc2, 63},
    {"F6", 0xffc3, 64},
    {"F7", 0xffc4, 65},
    {"F8", 0xffc5, 66},
    {"F9", 0xffc6, 67},
    {"F10", 0xffc7, 68},
    {"F11", 0xffc8, 87},
    {"F12", 0xffc9, 88},
    {"F13", 0xffca, 183},
    {"F14", 0xffcb, 184},
    {"F15", 0xffcc, 185},
    {"F16", 0xffcd, 186},
    {"F17", 0xffce, 187},
    {"F18", 0xffcf, 188},
    {"F19", 0xffd0, 189},
    {"F20", 0xffd1, 190},
    {"F21", 0xffd2, 191},
    {"F22", 0xffd3, 192},
    {"F23", 0xffd4, 193},
    {"F24", 0xffd5, 194},
    {"Shift_L", 0xffe1, 42},
    {"Shift_R", 0xffe2, 54},
    {"Control_L", 0xffe3, 29},
    {"Control_R", 0xffe4, 97},
    {"Caps_Lock", 0xffe5, 58},
    {"Alt_L", 0xffe9, 56},
    {"Alt_R", 0xffea, 100},
    {"Super_L", 0xffeb, 125},
    {"Super_R", 0xffec, 126},
    {"Delete", 0xffff, 111},
});

} // namespace

std::span<const KeyName> knownKeys()
{
    return kKeys;
}

const KeyName* findKeyName(std::string_view name)
{
    for (const KeyName& key : kKeys) {
        if (name == key.name)
            return &key;
    }
    return nullptr;
}

const KeyName* findKeysym(std::uint32_t keysym)
{
    // The first of two names for one keysym is the one X prints.
    for (const KeyName& key : kKeys) {
        if (key.keysym == keysym)
            return &key;
    }
    return nullptr;
}
