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
};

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

    bool operator==(const ButtonOutput&) const = default;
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

    // The letters a b s t u d l r, or each button's own gamepad control.
    static ButtonMapping defaults(PadOutput output);

    // Exactly the letters: the program's original road, kept as it was.
    bool isDefaultKeys() const;
    bool usesGamepad() const;
    bool usesTurbo() const;
    // Every key the map can send, each once, in table order.
    std::vector<std::uint32_t> keysyms() const;

    bool operator==(const ButtonMapping&) const = default;
};

// The index into kButtonMap of a button name: A B Select Start Up Down Left Right or
// the letters A B S T U D L R, in any case.
std::optional<std::size_t> findButton(std::string_view name);

// Reads one output: a key name, keys joined by '+', "none" or pad:CONTROL, the keys
// optionally followed by @HZ for turbo. On failure returns nothing and says which word
// is wrong.
std::optional<ButtonOutput> parseButtonOutput(std::string_view text, std::string& error);

// Reads BUTTON=OUTPUT[,BUTTON=OUTPUT...] into mapping, which keeps the buttons the text
// does not name. On failure mapping is left as it was and error names the bad word.
bool parseMapText(std::string_view text, ButtonMapping& mapping, std::string& error);

// The text parseButtonOutput reads back into the same output.
std::string formatButtonOutput(const ButtonOutput& output);
std::string gamepadControlName(GamepadControl control);
