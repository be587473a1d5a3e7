// SPDX-License-Identifier: MIT
#include "pad/PressRoad.h"

#include "pad/IndicatorPanel.h"
#include "pad/Keyboard.h"

#include <algorithm>

namespace {

// A row past the table. releaseKeys given it counts every press as elsewhere, so a tap's key stays
// down while any press still sends it.
constexpr std::size_t kNoRow = kButtonMap.size();

bool sendsKey(const ButtonOutput& output, std::uint32_t keysym)
{
    const auto end = output.keys.begin() + output.keyCount;
    return std::find(output.keys.begin(), end, keysym) != end;
}

// Keeps the earlier of two times, where a negative time means none.
void earliest(std::int64_t& next, std::int64_t time)
{
    if (time >= 0 && (next < 0 || time < next))
        next = time;
}

} // namespace

void PressRoad::setMapping(const ButtonMapping* mapping)
{
    mapping_ = mapping;
    // Carried presses keep their state and their own copies of their words. Every other press is
    // dropped without sending anything.
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        if (!(carried_ >> i & 1u))
            presses_[i] = {};
    }
    // A layer held across belongs to the old map: the new map's presses take its base.
    layer_ = -1;
    if (mapping)
        pointer_.setSpeed(mapping->pointer);
}

void PressRoad::carry()
{
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        Press& press = presses_[i];
        if (!press.down)
            continue;
        // Through copies first: a press carried before points into its own words.
        Words words;
        if (press.tap)
            words.tap = *press.tap;
        if (press.hold)
            words.hold = *press.hold;
        if (press.active)
            words.active = *press.active;
        // Each pointer stays set or unset as it was, so an undecided press stays undecided, now
        // between the copies.
        words_[i] = words;
        press.tap = press.tap ? &words_[i].tap : nullptr;
        press.hold = press.hold ? &words_[i].hold : nullptr;
        press.active = press.active ? &words_[i].active : nullptr;
        // One bit per row in a uint8_t, so this bookkeeping covers at most eight rows.
        carried_ = static_cast<std::uint8_t>(carried_ | 1u << i);
    }
}

void PressRoad::adopt(std::size_t row, const ButtonOutput& output, const TurboPhase& turbo)
{
    Press& press = presses_[row];
    // The adopted press has no tap, hold or start time. It is already active with output and
    // continues the other road's turbo phase.
    press = {};
    press.down = true;
    words_[row] = {};
    words_[row].active = output;
    if (output.kind != OutputKind::none)
        press.active = &words_[row].active;
    press.turboDown = turbo.down;
    press.turboStart = turbo.start;
    press.toggles = turbo.toggles;
    carried_ = static_cast<std::uint8_t>(carried_ | 1u << row);
}

PressRoad::TurboPhase PressRoad::turbo(std::size_t row) const
{
    const Press& press = presses_[row];
    return {press.turboDown, press.turboStart, press.toggles};
}

void PressRoad::apply(std::uint8_t sample, std::int64_t now, IndicatorPanel& panel)
{
    // A layer button pressed in the same sample as its chord's other button came first:
    // one sample is too short to tell them apart.
    for (std::size_t i = 0; layer_ < 0 && i < kButtonMap.size(); ++i) {
        // Runs only while no layer is in force. A layer button found here takes the layer before
        // the second loop begins its chord partners, which then read the layer's words.
        if (mapping_->beginsLayer(i) && !presses_[i].down && isPressed(sample, kButtonMap[i]))
            begin(i, now);
    }
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        const ButtonRow& row = kButtonMap[i];
        const bool pressed = isPressed(sample, row);
        // Each row's colour is set before that row's events go out.
        panel.setIndicatorColor(row.indicator, pressed ? kPressedColor : kReleasedColor);
        Press& press = presses_[i];
        if (pressed && !press.down) {
            begin(i, now);
        } else if (!pressed && press.down) {
            end(i, now);
        } else if (pressed && press.active && press.active->kind == OutputKind::keys &&
                   !press.active->turboHz) {
            // Repeated with every sample, as any other map's keys are.
            for (std::size_t k = 0; k < press.active->keyCount; ++k)
                keyboard_.sendKey(press.active->keys[k], true);
        }
    }
    // Pointer events from this sample's presses and releases go out together.
    pointer_.flush();
}

void PressRoad::begin(std::size_t row, std::int64_t now)
{
    // A press decides every undecided tap-or-hold as a hold, before its own word goes
    // out, so that Shift_L is down under the key it shifts; and it spoils a layer's tap.
    for (std::size_t j = 0; j < kButtonMap.size(); ++j) {
        Press& other = presses_[j];
        if (!other.down)
            continue;
        // Every press already down loses its tap, a layer button's included.
        other.spoiled = true;
        if (other.hold) {
            const ButtonOutput* hold = other.hold;
            other.hold = nullptr;
            activate(other, *hold, now);
        }
    }
    Press& press = presses_[row];
    press = {};
    press.down = true;
    press.start = now;
    const ButtonMapping& mapping = *mapping_;
    // Only one layer at a time. A second layer button while one is in force acts as an ordinary
    // row under the first.
    if (layer_ < 0 && mapping.beginsLayer(row)) {
        layer_ = static_cast<int>(row);
        press.beganLayer = true;
        // Its base word waits as a tap, sent only if it is released with no other press in
        // between.
        press.tap = &mapping.buttons[row];
        return;
    }
    const ButtonOutput* word = &mapping.buttons[row];
    const ButtonOutput* hold = &mapping.holds[row];
    // A layer changes only the rows it names; the others keep the base map's word and hold.
    if (layer_ >= 0 && mapping.layers[static_cast<std::size_t>(layer_)].named[row]) {
        const ButtonLayer& layer = mapping.layers[static_cast<std::size_t>(layer_)];
        word = &layer.buttons[row];
        hold = &layer.holds[row];
    }
    // Only a hold made of keys makes a tap-or-hold. With any other hold kind, the word acts at
    // once.
    if (hold->kind == OutputKind::keys) {
        press.tap = word;
        press.hold = hold;
        return;
    }
    activate(press, *word, now);
}

void PressRoad::activate(Press& press, const ButtonOutput& output, std::int64_t now)
{
    press.active = &output;
    switch (output.kind) {
    case OutputKind::none:
        // A none word leaves nothing active, so its release sends nothing.
        press.active = nullptr;
        break;
    // Kept as active for active() to report; this road sends nothing for it.
    case OutputKind::gamepad:
        break;
    case OutputKind::pointer:
        pointer_.press(output.pointer, now);
        break;
    case OutputKind::keys:
        for (std::size_t k = 0; k < output.keyCount; ++k)
            keyboard_.sendKey(output.keys[k], true);
        // Turbo starts in its down half, with the first toggle counted as done.
        if (output.turboHz) {
            press.turboDown = true;
            press.turboStart = now;
            press.toggles = 1;
        }
        break;
    }
}

void PressRoad::end(std::size_t row, std::int64_t now)
{
    const Press press = presses_[row];
    // The slot is cleared before any key goes up, so later looks at presses_ no longer see this
    // press.
    presses_[row] = {};
    carried_ = static_cast<std::uint8_t>(carried_ & ~(1u << row));
    if (press.beganLayer) {
        // A carried layer is not the one in force.
        if (layer_ == static_cast<int>(row))
            layer_ = -1;
        if (!press.spoiled)
            tapKeys(*press.tap);
        return;
    }
    // Released before the hold time: the press counts as a tap, which goes down and up now.
    if (press.hold) {
        tapKeys(*press.tap);
        return;
    }
    if (!press.active)
        return;
    if (press.active->kind == OutputKind::keys)
        releaseKeys(row, *press.active);
    else if (press.active->kind == OutputKind::pointer)
        pointer_.release(press.active->pointer, now);
}

void PressRoad::tapKeys(const ButtonOutput& output)
{
    if (output.kind != OutputKind::keys)
        return;
    for (std::size_t k = 0; k < output.keyCount; ++k)
        keyboard_.sendKey(output.keys[k], true);
    releaseKeys(kNoRow, output);
}

bool PressRoad::heldElsewhere(std::uint32_t keysym, std::size_t row) const
{
    for (std::size_t j = 0; j < kButtonMap.size(); ++j) {
        const Press& other = presses_[j];
        if (j == row || !other.active || other.active->kind != OutputKind::keys)
            continue;
        // A turbo press holds its keys only in its down half.
        if ((!other.active->turboHz || other.turboDown) && sendsKey(*other.active, keysym))
            return true;
    }
    return false;
}

void PressRoad::releaseKeys(std::size_t row, const ButtonOutput& output)
{
    // Keys go up in reverse order, so a key listed first, such as a modifier, goes up last.
    for (std::size_t k = output.keyCount; k-- > 0;) {
        const std::uint32_t keysym = output.keys[k];
        // A key goes up only if the keyboard holds it and no other active press sends it. Two
        // presses sharing a key leave it down until both have ended.
        if (keyboard_.holds(keysym) && !heldElsewhere(keysym, row))
            keyboard_.sendKey(keysym, false);
    }
}

std::int64_t PressRoad::nextToggle(const Press& press) const
{
    // Half a period per toggle. At 10 Hz, toggle n falls at turboStart + n·500000/10 = n·50000 µs,
    // which is 20 toggles a second.
    return press.turboStart + press.toggles * 500000 / press.active->turboHz;
}

void PressRoad::tick(std::int64_t now)
{
    const std::int64_t holdTime = std::int64_t{mapping_->holdMs} * 1000;
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        Press& press = presses_[i];
        // A hold decided here becomes active before any turbo check, so a turbo hold starts its
        // rate from now.
        if (press.hold && now >= press.start + holdTime) {
            const ButtonOutput* hold = press.hold;
            press.hold = nullptr;
            activate(press, *hold, now);
        } else if (press.active && press.active->kind == OutputKind::keys &&
                   press.active->turboHz && nextToggle(press) <= now) {
            press.turboDown = !press.turboDown;
            if (press.turboDown) {
                for (std::size_t k = 0; k < press.active->keyCount; ++k)
                    keyboard_.sendKey(press.active->keys[k], true);
            } else {
                releaseKeys(i, *press.active);
            }
            ++press.toggles;
            // After a late wake-up the count starts again rather than catch up in a burst.
            if (nextToggle(press) <= now) {
                press.turboStart = now;
                press.toggles = 1;
            }
        }
    }
    pointer_.tick(now);
    // Keys go out before the pointer's events of this tick.
    keyboard_.flush();
    pointer_.flush();
}

std::int64_t PressRoad::nextWake() const
{
    std::int64_t next = pointer_.nextWake();
    const std::int64_t holdTime = mapping_ ? std::int64_t{mapping_->holdMs} * 1000 : 0;
    for (const Press& press : presses_) {
        // An undecided press wakes at its hold time; a turbo keys press wakes at its next toggle.
        if (press.hold)
            earliest(next, press.start + holdTime);
        else if (press.active && press.active->kind == OutputKind::keys && press.active->turboHz)
            earliest(next, nextToggle(press));
    }
    return next;
}

bool PressRoad::sends(std::uint32_t keysym) const
{
    // Counts only active keys presses, turbo ones in either half, and not undecided taps or holds.
    return std::any_of(presses_.begin(), presses_.end(), [keysym](const Press& press) {
        return press.active && press.active->kind == OutputKind::keys &&
               sendsKey(*press.active, keysym);
    });
}

void PressRoad::stop()
{
    // Mouse buttons go up through the pointer. Presses and carried words are forgotten without any
    // key being released here.
    pointer_.stop();
    presses_.fill({});
    carried_ = 0;
    layer_ = -1;
}
