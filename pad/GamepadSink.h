// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The virtual game controller's whole state. At rest everything is 0.
struct GamepadState
{
    std::uint8_t buttons = 0; // bit i: GamepadControl i (a, b, select, start) is down
    std::int8_t hatX = 0;     // -1 left, 1 right
    std::int8_t hatY = 0;     // -1 up, 1 down

    bool operator==(const GamepadState&) const = default;
};

// Where the gamepad controls of a map go. report is called once per sample with the
// state the pad is in; the sink sends only what changed since its last report.
class GamepadSink
{
public:
    virtual ~GamepadSink() = default;
    virtual void report(const GamepadState& state) = 0;
};
