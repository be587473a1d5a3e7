#include "pad/SampleHandler.h"

#include "platform/Keyboard.h"

void handleReceivedBytes(SampleSource& source, int count, IndicatorPanel& panel)
{
    std::string str;
    source.ReadStr(str, count);
    if (str.empty())
        return;
    applySample(static_cast<unsigned char>(str.front()), panel);
}

void applySample(unsigned char sample, IndicatorPanel& panel)
{
    for (const ButtonRow& row : kButtonMap) {
        if (isPressed(sample, row)) {
            panel.setIndicatorColor(row.indicator, kPressedColor);
            keybd_event(row.virtualKey, 0, 0, 0);
        } else {
            panel.setIndicatorColor(row.indicator, kReleasedColor);
            keybd_event(row.virtualKey, 0, KEYEVENTF_KEYUP, 0);
        }
    }
}
