// SPDX-License-Identifier: MIT
#pragma once

#include "serial/LineSettings.h"
#include "serial/linux/KernelTermios.h"

#include <termios.h>

// Turns tio into raw binary mode with the given line settings, leaving the rate to
// the caller. Returns 0, or -EINVAL for a combination no Linux tty can run.
int composeLineSettings(const LineSettings& settings, termios& tio);

// The termios speed constant for rate, or B0 when there is none.
speed_t standardSpeed(unsigned rate);

// The flags that must read back as they were written.
inline constexpr tcflag_t kCheckedCflags = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
inline constexpr tcflag_t kCheckedIflags = IXON | IXOFF;

// The <termios.h> view of a kernel state, and its flags and control characters
// written back into one; the speeds stay the kernel side's business.
termios toTermios(const KernelTermios& state);
void copyModes(const termios& tio, KernelTermios& state);
