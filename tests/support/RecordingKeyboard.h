// SPDX-License-Identifier: MIT
#pragma once

#include "pad/KeySink.h"
#include "pad/Keyboard.h"

#include <string>
#include <vector>

// A keyboard whose sink records what would be typed, as "+a" (down) and "-a" (up).
class RecordingKeyboard final : public KeySink
{
public:
    void sendKey(std::uint8_t virtualKey, bool down) override
    {
        events.push_back(std::string(down ? "+" : "-") + static_cast<char>(virtualKey - 'A' + 'a'));
    }

    std::vector<std::string> events;
    // Declared last: it releases what it holds while the recorder still exists.
    Keyboard keyboard{this};
};
