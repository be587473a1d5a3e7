// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

// The --keys option.
enum class KeysOption
{
    automatic,
    x11,
    uinput,
};

std::optional<KeysOption> parseKeysOption(std::string_view text);

enum class KeySinkKind
{
    xtest,
    uinput,
};

// What the choice depends on, gathered by the caller so that the rule itself needs no
// X server and no device.
struct SessionFacts
{
    bool waylandDisplaySet = false; // WAYLAND_DISPLAY is not empty
    std::string_view sessionType;   // XDG_SESSION_TYPE
    bool xDisplaySet = false;       // DISPLAY is not empty
    bool uinputOpens = false;       // /dev/uinput can be opened for writing
};

// True when XTest would reach only some of the user's programs, or none: a Wayland
// session, or no X display at all.
bool sessionPrefersUinput(const SessionFacts& facts);

// The sink to try for an option. Under "auto" a session that prefers uinput gets it
// when the device opens, and every other session gets XTest, which still reaches X11
// programs and XWayland.
KeySinkKind chooseKeySink(KeysOption option, const SessionFacts& facts);
