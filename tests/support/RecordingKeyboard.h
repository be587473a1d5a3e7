#pragma once

#include "platform/Keyboard.h"

#include <string>
#include <vector>

// Records what would be typed, as "+a" (down) and "-a" (up), and installs itself as
// the keyboard for its lifetime.
class RecordingKeyboard final : public KeyInjector
{
public:
    RecordingKeyboard() { keyboard::install(this); }
    ~RecordingKeyboard() override { keyboard::install(nullptr); }

    void inject(char letter, bool down) override
    {
        events.push_back(std::string(down ? "+" : "-") + letter);
    }

    std::vector<std::string> events;
};
