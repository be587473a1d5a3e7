// SPDX-License-Identifier: MIT
#include "keys/KeymapPlaces.h"

#include "pad/KeyNames.h"

#include <xkbcommon/xkbcommon.h>

namespace {

// The evdev rules number X keycodes as the kernel's codes plus 8.
constexpr xkb_keycode_t kEvdevOffset = 8;
// The highest key code a virtual keyboard may have (KEY_MAX).
constexpr xkb_keycode_t kHighestCode = 0x2ff;

} // namespace

KeymapPlaces::KeymapPlaces(const char* layout, const char* variant)
    : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS))
{
    if (!context_)
        return;
    xkb_context_set_log_level(context_, XKB_LOG_LEVEL_CRITICAL);
    xkb_rule_names names{};
    names.layout = layout;
    names.variant = variant;
    keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap_) {
        const xkb_rule_names us{"evdev", "pc105", "us", "", ""};
        keymap_ = xkb_keymap_new_from_names(context_, &us, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    findLevel3Key();
}

void KeymapPlaces::findLevel3Key()
{
    if (!keymap_)
        return;
    // Right Alt where the layout makes it AltGr, else the lowest key that is: the
    // modifiers a key sets are what pressing it in a fresh state turns on.
    xkb_keycode_t found = XKB_KEYCODE_INVALID;
    const xkb_keycode_t rightAlt = xkb_keymap_key_by_name(keymap_, "RALT");
    const auto isLevel3 = [this](xkb_keycode_t key) {
        const xkb_keysym_t* syms = nullptr;
        return key >= kEvdevOffset && key - kEvdevOffset <= kHighestCode &&
               xkb_keymap_key_get_syms_by_level(keymap_, key, 0, 0, &syms) == 1 &&
               syms[0] == XKB_KEY_ISO_Level3_Shift;
    };
    if (rightAlt != XKB_KEYCODE_INVALID && isLevel3(rightAlt))
        found = rightAlt;
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap_);
         found == XKB_KEYCODE_INVALID && key <= xkb_keymap_max_keycode(keymap_); ++key) {
        if (isLevel3(key))
            found = key;
    }
    if (found == XKB_KEYCODE_INVALID)
        return;
    xkb_state* state = xkb_state_new(keymap_);
    if (!state)
        return;
    xkb_state_update_key(state, found, XKB_KEY_DOWN);
    level3Mask_ = xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED);
    xkb_state_unref(state);
    if (level3Mask_ != 0)
        level3Key_ = static_cast<std::uint16_t>(found - kEvdevOffset);
}

KeymapPlaces::~KeymapPlaces()
{
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

std::optional<KeymapPlaces::Place> KeymapPlaces::placeOf(std::uint32_t keysym) const
{
    if (!keymap_) {
        if (const std::uint16_t code = usPosition(keysym))
            return Place{code, false};
        return std::nullopt;
    }
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t shift = shiftIndex == XKB_MOD_INVALID ? 0 : 1u << shiftIndex;
    // The first level before the others over all keys, and the lowest key first: the
    // main keys come before the keypad and the extra keys that repeat them. No modifier
    // reaches the first level; another counts only where exactly the modifiers this
    // keyboard presses reach it: a keypad's second level wants Num Lock, which cannot
    // be relied on.
    if (auto place = placeAt(keysym, 0, true))
        return place;
    if (shift != 0) {
        if (auto place = placeAt(keysym, shift, false))
            return place;
    }
    if (level3Mask_ == 0)
        return std::nullopt;
    if (auto place = placeAt(keysym, level3Mask_, false))
        return place;
    if (shift != 0)
        return placeAt(keysym, level3Mask_ | shift, false);
    return std::nullopt;
}

std::optional<KeymapPlaces::Place> KeymapPlaces::placeAt(std::uint32_t keysym, std::uint32_t wanted,
                                                         bool firstLevel) const
{
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_SHIFT);
    const bool shifted = shiftIndex != XKB_MOD_INVALID && (wanted & (1u << shiftIndex));
    const bool level3 = level3Mask_ != 0 && (wanted & level3Mask_) == level3Mask_;
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap_);
         key <= xkb_keymap_max_keycode(keymap_); ++key) {
        if (key < kEvdevOffset || key - kEvdevOffset > kHighestCode)
            continue;
        const xkb_level_index_t levels =
            firstLevel ? 1 : xkb_keymap_num_levels_for_key(keymap_, key, 0);
        for (xkb_level_index_t level = firstLevel ? 0 : 1; level < levels; ++level) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap_, key, 0, level, &syms) != 1 ||
                syms[0] != keysym)
                continue;
            const auto code = static_cast<std::uint16_t>(key - kEvdevOffset);
            if (firstLevel)
                return Place{code, false, false};
            xkb_mod_mask_t masks[8];
            const std::size_t count =
                xkb_keymap_key_get_mods_for_level(keymap_, key, 0, level, masks, 8);
            for (std::size_t i = 0; i < count; ++i) {
                if (masks[i] == wanted)
                    return Place{code, shifted, level3};
            }
        }
    }
    return std::nullopt;
}
