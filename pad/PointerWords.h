// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"

#include <optional>
#include <string_view>

inline constexpr const char* kPointerWordList =
    "pointer:up pointer:down pointer:left pointer:right click:left click:middle click:right "
    "wheel:up wheel:down";

// Whether the word begins pointer:, click: or wheel:, right or wrong after that.
bool isPointerWord(std::string_view word);
// The action of a pointer word, in any case.
std::optional<PointerAction> findPointerAction(std::string_view word);
