// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"

#include <string>
#include <string_view>

// One button's word: an output, or TAP/HOLD where both sides are key words; hold is
// left at none for a plain output.
bool parseButtonWord(std::string_view text, ButtonOutput& output, ButtonOutput& hold,
                     std::string& error);

// Reads BUTTON=WORD or LAYER+BUTTON=WORD, joined by commas, into mapping, which keeps
// the words the text does not name. On failure mapping is left as it was and error
// names the bad word.
bool parseMapText(std::string_view text, ButtonMapping& mapping, std::string& error);

// Why the map cannot be put in force (a layer button whose own word is not a plain
// key), or empty.
std::string checkLayers(const ButtonMapping& mapping);

// The text parseButtonWord reads back: the output, or TAP/HOLD.
std::string formatButtonWord(const ButtonOutput& output, const ButtonOutput& hold);
