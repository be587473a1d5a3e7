// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"

#include <array>
#include <cstdint>
#include <memory>

class GamepadSink;
class IndicatorPanel;
class Keyboard;
class TurboClock;

// Applies samples under a map the user chose. Per sample it keeps the original order
// (rows in table order, colour first, then that row's keys: in press order going down,
// in reverse going up) and sends nothing the map does not name. A key goes up only
// when this program holds it and no button still pressed in the sample sends it, so
// that two instances driving one desktop never release each other's keys.
class ButtonMapper
{
public:
    // gamepad and clock may be null when the map has no gamepad control or no turbo.
    ButtonMapper(const ButtonMapping& mapping, Keyboard& keyboard, GamepadSink* gamepad,
                 TurboClock* clock);
    // The mapper for a map, installed on keyboard; nullptr for the default letters,
    // which keep the keyboard's own road, unchanged and as fast as ever.
    static std::unique_ptr<ButtonMapper> install(const ButtonMapping& mapping, Keyboard& keyboard,
                                                 GamepadSink* gamepad, TurboClock* clock);
    // Leaves the keyboard to its letters; what is held stays the keyboard's to release.
    ~ButtonMapper();

    ButtonMapper(const ButtonMapper&) = delete;
    ButtonMapper& operator=(const ButtonMapper&) = delete;

    const ButtonMapping& mapping() const { return mapping_; }
    bool hasGamepad() const { return gamepad_ != nullptr; }
    // Stops what the old map holds; the keys themselves are the keyboard's to release.
    void setMapping(const ButtonMapping& mapping);

    void applySample(std::uint8_t sample, IndicatorPanel& panel);
    void turboTick();
    // Stops every turbo and puts the gamepad at rest; called before the keyboard
    // releases its keys, whenever sampling stops and at every end.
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

    void pressKeys(const ButtonOutput& output);
    void releaseKeys(const ButtonOutput& output, std::uint8_t sample, std::size_t row);
    bool pressedElsewhere(std::uint32_t keysym, std::uint8_t sample, std::size_t row) const;
    bool releasedLater(std::uint32_t keysym, std::uint8_t sample, std::size_t row) const;
    void scheduleTurbo();

    ButtonMapping mapping_;
    Keyboard& keyboard_;
    GamepadSink* gamepad_;
    TurboClock* clock_;
    std::array<Turbo, kButtonMap.size()> turbo_{};
    bool gamepadMoved_ = false;
};
