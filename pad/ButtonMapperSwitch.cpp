// SPDX-License-Identifier: MIT
// The change of map under held buttons: each held press keeps its word to its release.
#include "pad/ButtonMapper.h"

void ButtonMapper::setMapping(const ButtonMapping& mapping)
{
    // A stop ended every press: the buttons still down begin again with the next sample.
    const auto held = static_cast<std::uint8_t>(sampling_ ? ~lastSample_ : 0);
    if (!held) {
        releaseHeldKeys();
    } else {
        if (!pressRoad_)
            carryPlainPresses(held);
        // Before the old words are overwritten: the presses point into them.
        road_.carry();
    }
    mapping_ = mapping;
    upEverySample_ = mapping.isDefaultKeys();
    mapNeedsRoad_ = mapping_.needsPressRoad();
    road_.setMapping(&mapping_);
    pressRoad_ = mapNeedsRoad_ || road_.carrying();
    // A plain map's turbo rows just carried over are now timed by the press road.
    if (clock_ && held)
        scheduleTurbo();
}

void ButtonMapper::carryPlainPresses(std::uint8_t held)
{
    road_.setMapping(&mapping_);
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        if (!(held >> i & 1u))
            continue;
        const Turbo& turbo = turbo_[i];
        // Without a clock a turbo row is held as a plain key is.
        road_.adopt(i, mapping_.buttons[i],
                    turbo.active ? PressRoad::TurboPhase{turbo.down, turbo.start, turbo.toggles}
                                 : PressRoad::TurboPhase{});
    }
    turbo_.fill({});
}

void ButtonMapper::returnToPlainRoad()
{
    // The presses begun under this map are the plain road's again; a turbo one goes on
    // at its rate.
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        const ButtonOutput* output = road_.active(i);
        if (!output || output->kind != OutputKind::keys || !output->turboHz || !clock_)
            continue;
        const PressRoad::TurboPhase phase = road_.turbo(i);
        turbo_[i] = {true, phase.down, phase.start, phase.toggles,
                     toggleTime(phase.start, phase.toggles, output->turboHz)};
    }
    pressRoad_ = false;
    road_.setMapping(&mapping_);
}
