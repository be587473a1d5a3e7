// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"
#include "pad/PointerMotion.h"

#include <array>
#include <cstdint>

class IndicatorPanel;
class Keyboard;

// The road of a map with layers, tap-or-hold or pointer words. Each press keeps the
// word it began with to its end, whatever layer comes or goes meanwhile, so no release
// order can leave a key down or send a word that was never pressed. Per sample the rows
// go in table order, each row's colour before its events. A press also keeps its word
// across a change of map: it is carried, with a copy of its words, to its release.
class PressRoad
{
public:
    // Where a turbo press is in its rate, counted as the plain road counts it.
    struct TurboPhase
    {
        bool down = true;
        std::int64_t start = 0;
        std::int64_t toggles = 1;
    };

    explicit PressRoad(Keyboard& keyboard) : keyboard_(keyboard) {}

    // Forgets every press not carried; the owner has released what they held.
    void setMapping(const ButtonMapping* mapping);
    // The presses down now keep their words to their ends, whatever map comes next:
    // called before the owner changes the map they point into.
    void carry();
    // Takes over a press another road began, as a carried one.
    void adopt(std::size_t row, const ButtonOutput& output, const TurboPhase& turbo);
    bool carrying() const { return carried_ != 0; }
    TurboPhase turbo(std::size_t row) const;
    PointerMotion& pointer() { return pointer_; }

    void apply(std::uint8_t sample, std::int64_t now, IndicatorPanel& panel);
    // What the row's press sends now, or nullptr.
    const ButtonOutput* active(std::size_t row) const { return presses_[row].active; }
    // Hold times, turbo, motion and the wheel up to now.
    void tick(std::int64_t now);
    // When tick is next needed, or -1: never while nothing timed is held.
    std::int64_t nextWake() const;
    bool sends(std::uint32_t keysym) const;
    // Ends every press: mouse buttons up, turbo and motion stopped. Keys stay the
    // keyboard's to release.
    void stop();

private:
    struct Press
    {
        bool down = false;
        bool beganLayer = false; // its layer is in force; its own word is a tap
        bool spoiled = false;    // another press began meanwhile: no tap
        const ButtonOutput* tap = nullptr;
        const ButtonOutput* hold = nullptr; // set while tap-or-hold is undecided
        const ButtonOutput* active = nullptr;
        std::int64_t start = 0;
        bool turboDown = false;
        std::int64_t turboStart = 0;
        std::int64_t toggles = 0;
    };

    void begin(std::size_t row, std::int64_t now);
    void end(std::size_t row, std::int64_t now);
    void activate(Press& press, const ButtonOutput& output, std::int64_t now);
    void tapKeys(const ButtonOutput& output);
    void releaseKeys(std::size_t row, const ButtonOutput& output);
    bool heldElsewhere(std::uint32_t keysym, std::size_t row) const;
    std::int64_t nextToggle(const Press& press) const;

    // A carried press's own copy of its words, which its pointers point into.
    struct Words
    {
        ButtonOutput tap;
        ButtonOutput hold;
        ButtonOutput active;
    };

    Keyboard& keyboard_;
    const ButtonMapping* mapping_ = nullptr;
    PointerMotion pointer_{&keyboard_};
    std::array<Press, kButtonMap.size()> presses_{};
    std::array<Words, kButtonMap.size()> words_{};
    std::uint8_t carried_ = 0; // a bit per row whose press began under an older map
    int layer_ = -1;           // the layer button in force
};
