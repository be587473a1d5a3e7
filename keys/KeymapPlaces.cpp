// SPDX-License-Identifier: MIT
#include "keys/KeymapPlaces.h"

#include "pad/KeyNames.h"

#include <xkbcommon/xkbcommon.h>

namespace {

// The evdev rules number X keycodes as the kernel's codes plus 8.
constexpr xkb_keycode_t kEvdevOffset = 8;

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
    // The first level before the second over all keys, and the lowest key first: the
    // main keys come before the keypad and the extra keys that repeat them.
    for (xkb_level_index_t level = 0; level < 2; ++level) {
        const xkb_mod_mask_t wanted = level == 0 ? 0 : shift;
        if (level == 1 && shift == 0)
            break;
        for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap_);
             key <= xkb_keymap_max_keycode(keymap_); ++key) {
            if (key < kEvdevOffset || key - kEvdevOffset > 0x2ff)
                continue;
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap_, key, 0, level, &syms) != 1 ||
                syms[0] != keysym)
                continue;
            // No modifier reaches the first level. The second counts only where Shift
            // alone reaches it: a keypad's wants Num Lock, which cannot be relied on.
            if (level == 0)
                return Place{static_cast<std::uint16_t>(key - kEvdevOffset), false};
            xkb_mod_mask_t masks[8];
            const std::size_t count =
                xkb_keymap_key_get_mods_for_level(keymap_, key, 0, level, masks, 8);
            for (std::size_t i = 0; i < count; ++i) {
                if (masks[i] == wanted)
                    return Place{static_cast<std::uint16_t>(key - kEvdevOffset), level == 1};
            }
        }
    }
    return std::nullopt;
}
