// SPDX-License-Identifier: MIT
#pragma once

#include "serial/LineErrorCounts.h"

// Reads the driver's receive error counters of the tty open on fd (TIOCGICOUNT).
// 0 or -errno; a driver that keeps none (a pseudo-terminal, many USB-serial chips'
// drivers) answers -EINVAL or -ENOTTY.
int readLineErrorCounts(int fd, LineErrorCounts& counts);
