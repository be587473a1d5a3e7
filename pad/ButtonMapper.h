// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"
#include "pad/GamepadSink.h"
#include "pad/PointerSink.h"
#include "pad/PressRoad.h"
#include "pad/TurboClock.h"

#include <array>
#include <cstdint>
#include <memory>

class IndicatorPanel;
class Keyboard;

// Applies every sample, under whatever map is in force: the road of every key. Per
// sample it keeps the original order (rows in table order, colour first, then that
// row's keys: in press order going down, in reverse going up) and sends nothing the
// map does not name. Under the default letters every sample sends all eight events,
// key-ups for released buttons included. Under a map the user chose, a key goes up
// only when this program holds it and no button still pressed in the sample sends it,
// so that two instances driving one desktop never release each other's keys. A button
// held across a change of map keeps what it sent until its release, which goes to
// what it pressed; its next press takes the new map.
class ButtonMapper
{
public:
    // clock may be null when no map will use turbo, hold times or the pointer; the mapper
    // owns it.
    explicit ButtonMapper(Keyboard& keyboard, std::unique_ptr<TurboClock> clock = nullptr);
    // Stops its turbo and puts the gamepad at rest; the keys stay the keyboard's.
    ~ButtonMapper();

    ButtonMapper(const ButtonMapper&) = delete;
    ButtonMapper& operator=(const ButtonMapper&) = delete;

    const ButtonMapping& mapping() const { return mapping_; }
    Keyboard& keyboard() { return keyboard_; }
    const Keyboard& keyboard() const { return keyboard_; }
    // Puts the map in force: at once for the buttons not held, from its next press for
    // each button held, whose press keeps its old word to its release.
    void setMapping(const ButtonMapping& mapping);
    // Where gamepad controls go from now on; once made, a device stays to the end.
    void setGamepad(std::unique_ptr<GamepadSink> gamepad);
    bool hasGamepad() const { return gamepad_ != nullptr; }
    // Where pointer words go from now on; once made, a device stays to the end.
    void setPointer(std::unique_ptr<PointerSink> pointer);
    bool hasPointer() const { return pointer_ != nullptr; }

    // Applies one pad state byte and sends its key events together.
    void applySample(std::uint8_t sample, IndicatorPanel& panel);
    // Whether a button pressed in the last sample sends this key: a key event the pad
    // caused, however late it arrives.
    bool padSends(std::uint32_t keysym) const;
    // Lets go of everything: turbo, the gamepad's controls and every held key; whenever
    // sampling stops and at every end.
    void releaseHeldKeys();
    // Lets go of every key and mouse button held on the desktop, as a window of ours
    // becomes the active one, and keeps the presses: the motion, the wheel's count and
    // turbo go on, a key the pad still holds goes down again with the next sample that
    // passes the gate, a mouse button only with its next press.
    void letGo();
    // Stops every turbo and puts the gamepad at rest, without touching the keys; every
    // press ends, the ones carried across a change of map too.
    void stop();

private:
    struct Turbo
    {
        bool active = false;
        bool down = false;
        std::int64_t start = 0; // counted from here, so that the rate does not drift
        std::int64_t toggles = 0;
        std::int64_t nextToggle = 0;
    };

    static std::int64_t toggleTime(std::int64_t start, std::int64_t toggles, std::uint8_t hz);
    void pressKeys(const ButtonOutput& output);
    void releaseKeys(const ButtonOutput& output, std::uint8_t sample, std::size_t row);
    bool pressedElsewhere(std::uint32_t keysym, std::uint8_t sample, std::size_t row) const;
    bool releasedLater(std::uint32_t keysym, std::uint8_t sample, std::size_t row) const;
    void scheduleTurbo();
    void turboTick();
    void applyPressSample(std::uint8_t sample, IndicatorPanel& panel);
    void reportGamepad(const GamepadState& pad);
    // The plain road keeps no words of its own: across a change of map its held presses
    // go over to the press road, and come back once the last carried one ends.
    void carryPlainPresses(std::uint8_t held);
    void returnToPlainRoad();

    ButtonMapping mapping_ = ButtonMapping::defaults(PadOutput::keys);
    Keyboard& keyboard_;
    std::unique_ptr<TurboClock> clock_;
    std::unique_ptr<GamepadSink> gamepad_;
    std::unique_ptr<PointerSink> pointer_;
    // Layers, tap-or-hold or pointer words: each press keeps its word to its end.
    PressRoad road_{keyboard_};
    bool pressRoad_ = false;    // samples take the press road: the map's words, or carried ones
    bool mapNeedsRoad_ = false; // the map's own words need it
    std::int64_t wakeAt_ = -1;  // the wake-up asked of the clock; -1 none, -2 unknown
    // The default letters' rule: every released button sends its key-up.
    bool upEverySample_ = true;
    std::uint8_t lastSample_ = 0xFF;
    bool sampling_ = false; // the last sample's presses are live: no stop since
    std::array<Turbo, kButtonMap.size()> turbo_{};
    bool gamepadMoved_ = false;
};
