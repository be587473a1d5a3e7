// SPDX-License-Identifier: MIT
#include "pad/ButtonMapper.h"

#include "pad/IndicatorPanel.h"
#include "pad/Keyboard.h"
#include "pad/TurboClock.h"

#include <algorithm>
#include <utility>

namespace {

void addControl(GamepadState& state, GamepadControl control)
{
    switch (control) {
    case GamepadControl::a:
    case GamepadControl::b:
    case GamepadControl::select:
    case GamepadControl::start:
        state.buttons =
            static_cast<std::uint8_t>(state.buttons | 1u << static_cast<unsigned>(control));
        break;
    // Opposite directions pressed together cancel out, as on a hat switch.
    case GamepadControl::up:
        --state.hatY;
        break;
    case GamepadControl::down:
        ++state.hatY;
        break;
    case GamepadControl::left:
        --state.hatX;
        break;
    case GamepadControl::right:
        ++state.hatX;
        break;
    }
}

} // namespace

std::int64_t ButtonMapper::toggleTime(std::int64_t start, std::int64_t toggles, std::uint8_t hz)
{
    // Two toggles, down and up, per press.
    return start + toggles * 500000 / hz;
}

ButtonMapper::ButtonMapper(Keyboard& keyboard, std::unique_ptr<TurboClock> clock)
    : keyboard_(keyboard), clock_(std::move(clock))
{
    if (clock_)
        clock_->setOnWake([this] { turboTick(); });
}

ButtonMapper::~ButtonMapper()
{
    stop();
}

void ButtonMapper::setGamepad(std::unique_ptr<GamepadSink> gamepad)
{
    // The first one made comes with a switch of map: the presses held across it go on.
    if (gamepad_)
        stop();
    gamepad_ = std::move(gamepad);
}

void ButtonMapper::setPointer(std::unique_ptr<PointerSink> pointer)
{
    if (pointer_)
        stop();
    pointer_ = std::move(pointer);
    road_.pointer().setSink(pointer_.get());
}

void ButtonMapper::releaseHeldKeys()
{
    // First, so that no turbo presses a key again behind the release.
    stop();
    // The letters go up in the table's order, as a sample would let them go; the keys
    // of a user's map last pressed first (the keyboard's order), as a combination is.
    if (upEverySample_) {
        for (const ButtonOutput& output : mapping_.buttons) {
            for (std::size_t k = output.keyCount; k-- > 0;) {
                if (keyboard_.holds(output.keys[k]))
                    keyboard_.sendKey(output.keys[k], false);
            }
        }
    }
    keyboard_.releaseHeldKeys();
}

void ButtonMapper::letGo()
{
    road_.pointer().releaseButtons();
    keyboard_.releaseHeldKeys();
}

void ButtonMapper::pressKeys(const ButtonOutput& output)
{
    for (std::size_t k = 0; k < output.keyCount; ++k)
        keyboard_.sendKey(output.keys[k], true);
}

bool ButtonMapper::pressedElsewhere(std::uint32_t keysym, std::uint8_t sample,
                                    std::size_t row) const
{
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        const ButtonOutput& other = mapping_.buttons[i];
        if (i == row || other.kind != OutputKind::keys || !isPressed(sample, kButtonMap[i]))
            continue;
        // A turbo row holds its keys only in its down half.
        if (other.turboHz && !turbo_[i].down)
            continue;
        const auto end = other.keys.begin() + other.keyCount;
        if (std::find(other.keys.begin(), end, keysym) != end)
            return true;
    }
    return false;
}

bool ButtonMapper::releasedLater(std::uint32_t keysym, std::uint8_t sample, std::size_t row) const
{
    for (std::size_t i = row + 1; i < kButtonMap.size(); ++i) {
        const ButtonOutput& other = mapping_.buttons[i];
        if (other.kind != OutputKind::keys || isPressed(sample, kButtonMap[i]))
            continue;
        if (other.turboHz && !turbo_[i].active)
            continue;
        const auto end = other.keys.begin() + other.keyCount;
        if (std::find(other.keys.begin(), end, keysym) != end)
            return true;
    }
    return false;
}

void ButtonMapper::releaseKeys(const ButtonOutput& output, std::uint8_t sample, std::size_t row)
{
    if (upEverySample_) {
        for (std::size_t k = output.keyCount; k-- > 0;)
            keyboard_.sendKey(output.keys[k], false, Keyboard::Up::always);
        return;
    }
    // A key two rows share goes up with the last of them, so that each combination is
    // still let go in reverse (Shift after its letter).
    for (std::size_t k = output.keyCount; k-- > 0;) {
        const std::uint32_t keysym = output.keys[k];
        if (keyboard_.holds(keysym) && !pressedElsewhere(keysym, sample, row) &&
            !releasedLater(keysym, sample, row))
            keyboard_.sendKey(keysym, false);
    }
}

bool ButtonMapper::padSends(std::uint32_t keysym) const
{
    if (pressRoad_)
        return road_.sends(keysym);
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        const ButtonOutput& output = mapping_.buttons[i];
        if (output.kind != OutputKind::keys || !isPressed(lastSample_, kButtonMap[i]))
            continue;
        const auto end = output.keys.begin() + output.keyCount;
        if (std::find(output.keys.begin(), end, keysym) != end)
            return true;
    }
    return false;
}

void ButtonMapper::applySample(std::uint8_t sample, IndicatorPanel& panel)
{
    lastSample_ = sample;
    sampling_ = true;
    if (pressRoad_) {
        applyPressSample(sample, panel);
        return;
    }
    GamepadState pad;
    bool turboChanged = false;
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        const ButtonRow& row = kButtonMap[i];
        const ButtonOutput& output = mapping_.buttons[i];
        const bool pressed = isPressed(sample, row);
        panel.setIndicatorColor(row.indicator, pressed ? kPressedColor : kReleasedColor);
        switch (output.kind) {
        case OutputKind::none:
        case OutputKind::pointer: // only on the press road
            break;
        case OutputKind::gamepad:
            if (pressed)
                addControl(pad, output.control);
            break;
        case OutputKind::keys:
            if (output.turboHz && clock_) {
                Turbo& turbo = turbo_[i];
                if (pressed && !turbo.active) {
                    const std::int64_t now = clock_->nowMicroseconds();
                    turbo = {true, true, now, 1, toggleTime(now, 1, output.turboHz)};
                    pressKeys(output);
                    turboChanged = true;
                } else if (!pressed && turbo.active) {
                    turbo = {};
                    releaseKeys(output, sample, i);
                    turboChanged = true;
                }
            } else if (pressed) {
                // Repeated with every sample, as the letters always were.
                pressKeys(output);
            } else {
                releaseKeys(output, sample, i);
            }
            break;
        }
    }
    reportGamepad(pad);
    if (turboChanged)
        scheduleTurbo();
    // A sample's key events go out together: the X server reads them in one go, and the
    // first key reaches the focused program sooner than when each wakes the server alone.
    keyboard_.flush();
}

void ButtonMapper::reportGamepad(const GamepadState& pad)
{
    if (gamepad_ && (gamepadMoved_ || !(pad == GamepadState{}))) {
        gamepad_->report(pad);
        gamepadMoved_ = !(pad == GamepadState{});
    }
}

void ButtonMapper::applyPressSample(std::uint8_t sample, IndicatorPanel& panel)
{
    road_.apply(sample, clock_ ? clock_->nowMicroseconds() : 0, panel);
    GamepadState pad;
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        const ButtonOutput* output = road_.active(i);
        if (output && output->kind == OutputKind::gamepad)
            addControl(pad, output->control);
    }
    reportGamepad(pad);
    if (!mapNeedsRoad_ && !road_.carrying())
        returnToPlainRoad();
    if (clock_)
        scheduleTurbo();
    keyboard_.flush();
}

void ButtonMapper::turboTick()
{
    if (!clock_)
        return;
    const std::int64_t now = clock_->nowMicroseconds();
    // Unknown now: whatever the clock does after a wake, the next request is told to it.
    wakeAt_ = -2;
    if (pressRoad_) {
        road_.tick(now);
        scheduleTurbo();
        return;
    }
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        Turbo& turbo = turbo_[i];
        if (!turbo.active || turbo.nextToggle > now)
            continue;
        const ButtonOutput& output = mapping_.buttons[i];
        turbo.down = !turbo.down;
        if (turbo.down) {
            pressKeys(output);
        } else {
            for (std::size_t k = output.keyCount; k-- > 0;)
                keyboard_.sendKey(output.keys[k], false);
        }
        turbo.nextToggle = toggleTime(turbo.start, ++turbo.toggles, output.turboHz);
        // After a late wake-up the count starts again rather than catch up in a burst.
        if (turbo.nextToggle <= now) {
            turbo.start = now;
            turbo.toggles = 1;
            turbo.nextToggle = toggleTime(now, 1, output.turboHz);
        }
    }
    keyboard_.flush();
    scheduleTurbo();
}

void ButtonMapper::scheduleTurbo()
{
    std::int64_t next = pressRoad_ ? road_.nextWake() : -1;
    for (const Turbo& turbo : turbo_) {
        if (turbo.active && (next < 0 || turbo.nextToggle < next))
            next = turbo.nextToggle;
    }
    // Asked only when the time changes: a map's idle samples cost no timer calls.
    if (next == wakeAt_)
        return;
    wakeAt_ = next;
    if (next < 0)
        clock_->cancelWake();
    else
        clock_->wakeAt(next);
}

void ButtonMapper::stop()
{
    const bool hadTurbo =
        std::any_of(turbo_.begin(), turbo_.end(), [](const Turbo& t) { return t.active; });
    turbo_.fill({});
    if ((hadTurbo || wakeAt_ != -1) && clock_)
        clock_->cancelWake();
    wakeAt_ = -1;
    road_.stop();
    pressRoad_ = mapNeedsRoad_;
    sampling_ = false;
    if (gamepad_ && gamepadMoved_) {
        gamepad_->report({});
        gamepadMoved_ = false;
    }
}
