// SPDX-License-Identifier: MIT
#include "pad/SampleHandler.h"

#include "pad/ButtonMapper.h"
#include "pad/IndicatorPanel.h"
#include "pad/Keyboard.h"
#include "pad/SampleSource.h"

void handleReceivedBytes(SampleSource& source, int count, IndicatorPanel& panel, Keyboard& keyboard)
{
    std::string str;
    source.ReadStr(str, count);
    if (str.empty())
        return;
    const auto first = static_cast<unsigned char>(str.front());
    const auto last = static_cast<unsigned char>(str.back());
    applySample(first, panel, keyboard);
    if (last != first)
        applySample(last, panel, keyboard);
}

void applySample(unsigned char sample, IndicatorPanel& panel, Keyboard& keyboard)
{
    if (ButtonMapper* mapper = keyboard.mapper()) {
        mapper->applySample(sample, panel);
    } else {
        for (const ButtonRow& row : kButtonMap) {
            if (isPressed(sample, row)) {
                panel.setIndicatorColor(row.indicator, kPressedColor);
                keyboard.keybd_event(row.virtualKey, 0, 0, 0);
            } else {
                panel.setIndicatorColor(row.indicator, kReleasedColor);
                keyboard.keybd_event(row.virtualKey, 0, KEYEVENTF_KEYUP, 0);
            }
        }
    }
    // A sample's key events go out together: the X server reads them in one go, and the first key
    // reaches the focused program sooner than when each wakes the server alone.
    keyboard.flush();
}
