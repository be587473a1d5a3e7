// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A control of the virtual game controller, named in a map as pad:A, pad:Up and so on.
enum class GamepadControl : std::uint8_t
{
    a,
    b,
    select,
    start,
    up,
    down,
    left,
    right,
};

enum class OutputKind : std::uint8_t
{
    keys,    // one key, or a combination pressed in order
    none,    // the button sends nothing
    gamepad, // a control of the virtual game controller
    pointer, // the pointer: motion, a mouse button or the wheel
};

// What a pointer word does, named in a map as pointer:up, click:left, wheel:down.
enum class PointerAction : std::uint8_t
{
    up,
    down,
    left,
    right,
    clickLeft,
    clickMiddle,
    clickRight,
    wheelUp,
    wheelDown,
};

inline constexpr int kDefaultHoldMs = 200;
inline constexpr int kMinHoldMs = 50;
inline constexpr int kMaxHoldMs = 1000;
// What a profile's pointer speeds may be: pixels a second, and the ramp's milliseconds.
inline constexpr int kMaxPointerSpeed = 10000;
inline constexpr int kMaxPointerRampMs = 10000;

inline constexpr std::size_t kMaxCombinationKeys = 4;
inline constexpr int kMaxTurboHz = 30;

// What one button sends.
struct ButtonOutput
{
    OutputKind kind = OutputKind::none;
    std::array<std::uint32_t, kMaxCombinationKeys> keys{}; // keysyms, in press order
    std::uint8_t keyCount = 0;
    std::uint8_t turboHz = 0; // 0: held as long as the button is
    GamepadControl control = GamepadControl::a;
    PointerAction pointer = PointerAction::up;

    bool operator==(const ButtonOutput&) const = default;
};

// How fast the pointer moves, in pixels (or device counts) a second: from start, rising
// evenly to top over rampMs of holding.
struct PointerSpeed
{
    int start = 100;
    int top = 800;
    int rampMs = 1000;

    bool operator==(const PointerSpeed&) const = default;
};

// The words of the buttons while one layer button is held. A button the layer does not
// name sends its base word.
struct ButtonLayer
{
    std::array<bool, kButtonMap.size()> named{};
    std::array<ButtonOutput, kButtonMap.size()> buttons{};
    // A keys output here makes the button tap-or-hold: buttons[i] is the tap.
    std::array<ButtonOutput, kButtonMap.size()> holds{};

    bool empty() const;
    bool operator==(const ButtonLayer&) const = default;
};

// Where a button goes when the map does not name it.
enum class PadOutput : std::uint8_t
{
    keys,    // its letter, as the program always did
    gamepad, // its own place on the game controller
};

// One output per row of the button map, in its order.
struct ButtonMapping
{
    std::array<ButtonOutput, kButtonMap.size()> buttons;
    // A keys output here makes the button tap-or-hold: buttons[i] is its tap.
    std::array<ButtonOutput, kButtonMap.size()> holds{};
    // By layer button: a button with a layer that names anything begins a layer.
    std::array<ButtonLayer, kButtonMap.size()> layers{};
    int holdMs = kDefaultHoldMs;
    PointerSpeed pointer;

    // The letters a b s t u d l r, or each button's own gamepad control.
    static ButtonMapping defaults(PadOutput output);

    // Exactly the letters: the program's original road, kept as it was.
    bool isDefaultKeys() const;
    bool usesGamepad() const;
    bool usesTurbo() const;
    bool usesPointer() const;
    bool beginsLayer(std::size_t button) const { return !layers[button].empty(); }
    // Layers, tap-or-hold or the pointer: the words that need the press road.
    bool needsPressRoad() const;
    // Every key the map can send, each once, in table order.
    std::vector<std::uint32_t> keysyms() const;

    bool operator==(const ButtonMapping&) const = default;
};

// The index into kButtonMap of a button name: A B Select Start Up Down Left Right or
// the letters A B S T U D L R, in any case.
std::optional<std::size_t> findButton(std::string_view name);

// Reads one output: a key name, keys joined by '+', "none", pad:CONTROL or a pointer
// word (pointer:up, click:left, wheel:up...), the keys optionally followed by @HZ for
// turbo. On failure returns nothing and says which word is wrong.
std::optional<ButtonOutput> parseButtonOutput(std::string_view text, std::string& error);

// The text parseButtonOutput reads back into the same output.
std::string formatButtonOutput(const ButtonOutput& output);
std::string pointerActionName(PointerAction action);
std::string gamepadControlName(GamepadControl control);
