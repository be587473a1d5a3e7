// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMap.h"

// Where the sample handler shows a button's state; the main window implements it.
class IndicatorPanel
{
public:
    virtual void setIndicatorColor(Indicator indicator, TColor color) = 0;

protected:
    ~IndicatorPanel() = default;
};
