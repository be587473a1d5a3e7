// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

struct xkb_context;
struct xkb_keymap;

// Where a keyboard layout puts each keysym, as the kernel's key codes (KEY_*): what a
// virtual keyboard must press for the reader's layout to make that keysym. The layout
// is libxkbcommon's compiled from the session's XKB names (the XKB_DEFAULT_* variables,
// else the system's defaults), or the US layout when that does not compile.
class KeymapPlaces
{
public:
    struct Place
    {
        std::uint16_t code; // KEY_*
        bool shifted;       // at the key's second level, under Shift
    };

    // The session's layout; rules, model, layout and variant as XKB names them, where
    // given, replace the session's (for tests).
    explicit KeymapPlaces(const char* layout = nullptr, const char* variant = nullptr);
    ~KeymapPlaces();
    KeymapPlaces(const KeymapPlaces&) = delete;
    KeymapPlaces& operator=(const KeymapPlaces&) = delete;

    // Whether a layout compiled at all; without one, placeOf knows only the US
    // keyboard's main keys at their first level.
    bool haveLayout() const { return keymap_ != nullptr; }

    // The key that makes the keysym alone or with Shift; none when no key does.
    std::optional<Place> placeOf(std::uint32_t keysym) const;

private:
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
};
