// SPDX-License-Identifier: MIT
#pragma once

#include "pad/Color.h"

#include <QColor>

inline QColor toQColor(TColor color)
{
    // Red sits in the low byte, then green, then blue: 0x0000FF gives QColor(255, 0, 0).
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}
