// SPDX-License-Identifier: MIT
#include "keys/KeySinkChoice.h"

std::optional<KeysOption> parseKeysOption(std::string_view text)
{
    if (text == "auto")
        return KeysOption::automatic;
    if (text == "x11")
        return KeysOption::x11;
    if (text == "uinput")
        return KeysOption::uinput;
    return std::nullopt;
}

bool sessionPrefersUinput(const SessionFacts& facts)
{
    return facts.waylandDisplaySet || facts.sessionType == "wayland" || !facts.xDisplaySet;
}

KeySinkKind chooseKeySink(KeysOption option, const SessionFacts& facts)
{
    switch (option) {
    case KeysOption::x11:
        return KeySinkKind::xtest;
    case KeysOption::uinput:
        return KeySinkKind::uinput;
    case KeysOption::automatic:
        break;
    }
    return sessionPrefersUinput(facts) && facts.uinputOpens ? KeySinkKind::uinput
                                                            : KeySinkKind::xtest;
}
