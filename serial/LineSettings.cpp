// SPDX-License-Identifier: MIT
#include "serial/LineSettings.h"

// Each named rate maps to its bits per second, and brCustom yields customRate. For example,
// br57600 gives 57600 whatever customRate holds.
unsigned baudRateValue(TBaudRate rate, unsigned customRate)
{
    switch (rate) {
    case brCustom:
        return customRate;
    case br110:
        return 110;
    case br300:
        return 300;
    case br600:
        return 600;
    case br1200:
        return 1200;
    case br2400:
        return 2400;
    case br4800:
        return 4800;
    case br9600:
        return 9600;
    case br14400:
        return 14400;
    case br19200:
        return 19200;
    case br38400:
        return 38400;
    case br56000:
        return 56000;
    case br57600:
        return 57600;
    case br115200:
        return 115200;
    case br128000:
        return 128000;
    case br256000:
        return 256000;
    }
    // Reached only by a value outside the listed enumerators; falling back to customRate still
    // gives a bits-per-second answer.
    return customRate;
}
