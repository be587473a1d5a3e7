// SPDX-License-Identifier: MIT
#include "pad/PointerWords.h"

#include <algorithm>
#include <array>

namespace {

// Indexed by PointerAction: findPointerAction returns a match's position and pointerActionName
// reads it back. This order therefore matches the enum's.
constexpr std::array<const char*, 9> kPointerNames{
    "pointer:up",   "pointer:down", "pointer:left", "pointer:right", "click:left",
    "click:middle", "click:right",  "wheel:up",     "wheel:down",
};

char lower(char c)
{
    // Folds ASCII letters only; every other byte compares as it is.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

bool isPointerWord(std::string_view word)
{
    return startsWithIgnoringCase(word, "pointer:") || startsWithIgnoringCase(word, "click:") ||
           startsWithIgnoringCase(word, "wheel:");
}

std::optional<PointerAction> findPointerAction(std::string_view word)
{
    for (std::size_t i = 0; i < kPointerNames.size(); ++i) {
        const std::string_view name = kPointerNames[i];
        // Equal length plus a case-blind prefix match is a whole-word case-blind match. For
        // example, "Click:Left" gives index 4.
        if (word.size() == name.size() && startsWithIgnoringCase(word, name))
            return static_cast<PointerAction>(i);
    }
    return std::nullopt;
}

std::string pointerActionName(PointerAction action)
{
    return kPointerNames[static_cast<std::size_t>(action)];
}
