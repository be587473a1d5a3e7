// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"

#include <array>
#include <cstdint>

class Keyboard;
class PointerSink;

// The pointer the pad drives: motion that ramps from the start speed to the top speed
// while any direction is held, the same speed along a diagonal as along an axis, the
// wheel's notches and the mouse buttons, each held as long as some press holds it.
// It asks for a wake-up only while a direction or a wheel word is held.
//
// Buttons and notches pass the keyboard's gate, as keys do: a click or a turn of the
// wheel acts in the window under the pointer, which may be ours while the user edits
// the map. Motion does not ask: it changes nothing in any window, and it is how the
// user takes the pointer away from ours.
class PointerMotion
{
public:
    static constexpr std::int64_t kTickMicroseconds = 8000;
    static constexpr std::int64_t kNotchMicroseconds = 100000;

    // gateOf: the keyboard whose gate buttons and the wheel pass; nullptr lets all pass.
    explicit PointerMotion(Keyboard* gateOf = nullptr) : gateOf_(gateOf) {}

    // Buttons held through the previous sink come up through it first.
    void setSink(PointerSink* sink)
    {
        releaseButtons();
        sink_ = sink;
    }
    PointerSink* sink() const { return sink_; }
    void setSpeed(const PointerSpeed& speed) { speed_ = speed; }

    void press(PointerAction action, std::int64_t now);
    void release(PointerAction action, std::int64_t now);
    // Moves and turns the wheel for the time up to now.
    void tick(std::int64_t now);
    // The time of the next motion tick or notch, or -1.
    std::int64_t nextWake() const;
    // Every mouse button held on the desktop up; the presses stay, and their releases
    // send nothing. A button is not pressed again when the gate opens: a click nobody
    // made would land in whatever window is then under the pointer.
    void releaseButtons();
    // Every mouse button up, motion and wheel stopped.
    void stop();
    void flush();

    // Pixels travelled along the path after holding for the given time.
    double distance(std::int64_t heldMicroseconds) const;

private:
    bool moving() const;
    bool mayPass();
    void moveTo(std::int64_t now);

    Keyboard* gateOf_;
    PointerSink* sink_ = nullptr;
    PointerSpeed speed_;
    std::array<int, 4> directions_{}; // presses holding up, down, left, right
    std::array<int, 3> buttons_{};    // presses holding each mouse button
    std::array<bool, 3> sent_{};      // buttons down on the desktop
    std::array<int, 2> wheels_{};     // presses holding wheel up, down
    std::array<std::int64_t, 2> wheelStart_{};
    std::array<std::int64_t, 2> notches_{};
    std::int64_t motionStart_ = 0;
    std::int64_t lastMove_ = 0;
    double restX_ = 0; // the fractions of a pixel not sent yet
    double restY_ = 0;
};
