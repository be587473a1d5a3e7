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
        std::uint16_t code;  // KEY_*
        bool shifted;        // under Shift
        bool level3 = false; // under the layout's level-3 key (AltGr), see level3Key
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

    // The key that makes the keysym alone, with Shift, with the level-3 key or with
    // both, in that order of preference; none when no key does.
    std::optional<Place> placeOf(std::uint32_t keysym) const;
    // The key that the layout makes ISO_Level3_Shift (AltGr: Right Alt on most layouts
    // that have one), which a level-3 place is pressed with; 0 when there is none.
    std::uint16_t level3Key() const { return level3Key_; }

private:
    void findLevel3Key();
    std::optional<Place> placeAt(std::uint32_t keysym, std::uint32_t wanted, bool firstLevel) const;

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    std::uint16_t level3Key_ = 0;
    std::uint32_t level3Mask_ = 0; // the modifiers the level-3 key sets
};
