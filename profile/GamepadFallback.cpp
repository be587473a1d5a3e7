// SPDX-License-Identifier: MIT
#include "profile/GamepadFallback.h"

ButtonMapping withoutGamepad(const ButtonMapping& mapping)
{
    ButtonMapping fallback = mapping;
    for (ButtonOutput& output : fallback.buttons) {
        // Only gamepad outputs are reset to a default ButtonOutput; the hold flags and the rest of
        // the mapping are copied as they are.
        if (output.kind == OutputKind::gamepad)
            output = ButtonOutput{};
    }
    return fallback;
}
