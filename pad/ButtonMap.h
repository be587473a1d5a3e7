// SPDX-License-Identifier: MIT
#pragma once

#include "pad/Color.h"

#include <array>
#include <cstdint>

// The eight indicators of the pad picture, named after the window's shapes.
enum class Indicator : std::uint8_t
{
    esq,
    cim,
    dir,
    bai,
    sel,
    str,
    A,
    B,
};

struct ButtonRow
{
    std::uint8_t mask;       // bit of the pad state byte; 0 means pressed
    const char* button;      // what the user calls it
    Indicator indicator;     // the shape that shows it
    std::uint8_t virtualKey; // letter key sent for it (upper-case ASCII)
};

// The contract with the device: one row per bit, in bit order, which is also the
// order in which a sample is applied.
inline constexpr std::array<ButtonRow, 8> kButtonMap{{
    {0x01, "A", Indicator::A, 0x41},
    {0x02, "B", Indicator::B, 0x42},
    {0x04, "Select", Indicator::sel, 0x53},
    {0x08, "Start", Indicator::str, 0x54},
    {0x10, "Up", Indicator::cim, 0x55},
    {0x20, "Down", Indicator::bai, 0x44},
    {0x40, "Left", Indicator::esq, 0x4C},
    {0x80, "Right", Indicator::dir, 0x52},
}};

inline constexpr TColor kPressedColor = clGreen;
inline constexpr TColor kReleasedColor = clRed;

constexpr bool isPressed(std::uint8_t sample, const ButtonRow& row)
{
    return (sample & row.mask) == 0;
}

// True for the virtual-key codes of the map, the only keys this program may send.
constexpr bool isPadKey(std::uint8_t virtualKey)
{
    for (const ButtonRow& row : kButtonMap) {
        if (row.virtualKey == virtualKey)
            return true;
    }
    return false;
}
