// SPDX-License-Identifier: MIT
#pragma once

#include "serial/LineSettings.h"

#include <array>

// The flow-control choices a user is offered, in the setup dialog's order; the profile
// file writes them by name. "Custom" stands for any other mix of the handshakes and
// keeps it, so it has no entry of its own.
enum FlowControlChoiceIndex : int
{
    kFlowHardware,
    kFlowSoftware,
    kFlowNone,
    kFlowCustom,
};

struct FlowControlChoice
{
    const char* name; // the profile file's word
    bool rtsHandshake;
    bool ctsFlow;
    bool xonXoff; // both ways
};

inline constexpr std::array<FlowControlChoice, 3> kFlowControlChoices{{
    {"hardware", true, true, false},
    {"software", false, false, true},
    {"none", false, false, false},
}};

// What a choice does to the line's four handshake settings; "Custom" (or any index
// without an entry) keeps them.
FlowControlSettings flowControlFor(int choice, const FlowControlSettings& current);
// The choice the four settings amount to, kFlowCustom when no entry matches.
int flowControlChoice(const FlowControlSettings& flow);
