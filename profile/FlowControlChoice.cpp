// SPDX-License-Identifier: MIT
#include "profile/FlowControlChoice.h"

#include <cstddef>

FlowControlSettings flowControlFor(int choice, const FlowControlSettings& current)
{
    // Any index without an entry, kFlowCustom (3) included, returns current untouched.
    if (choice < 0 || choice >= static_cast<int>(kFlowControlChoices.size()))
        return current;
    const FlowControlChoice& entry = kFlowControlChoices[static_cast<std::size_t>(choice)];
    // Copying current keeps any field that the choice does not set.
    FlowControlSettings flow = current;
    flow.ControlRTS = entry.rtsHandshake ? rtsHandshake : rtsDisable;
    flow.OutCTSFlow = entry.ctsFlow;
    flow.XonXoffIn = flow.XonXoffOut = entry.xonXoff;
    // The pad's board must not be reset or signalled through DTR, whatever the choice.
    flow.ControlDTR = dtrDisable;
    return flow;
}

int flowControlChoice(const FlowControlSettings& flow)
{
    // Only rtsHandshake counts as an RTS handshake, and XON/XOFF must match the entry in both
    // directions, so one-way XON/XOFF comes out as kFlowCustom; DTR is never compared.
    const bool rts = flow.ControlRTS == rtsHandshake;
    for (std::size_t i = 0; i < kFlowControlChoices.size(); ++i) {
        const FlowControlChoice& entry = kFlowControlChoices[i];
        if (rts == entry.rtsHandshake && flow.OutCTSFlow == entry.ctsFlow &&
            flow.XonXoffIn == entry.xonXoff && flow.XonXoffOut == entry.xonXoff)
            return static_cast<int>(i);
    }
    return kFlowCustom;
}
