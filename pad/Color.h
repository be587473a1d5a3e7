// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Colours are kept in the pad's wire-era blue-green-red order (0x00BBGGRR) so the
// values read the same everywhere they are named; conversion to the toolkit's colour
// type happens in one place only (widgets/QtColor.h).
using TColor = std::uint32_t;

inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlue = 0xFF0000;
