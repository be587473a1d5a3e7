// SPDX-License-Identifier: MIT
#include "setup/SerialLog.h"

// Info messages and above are on by default; debug messages stay off.
Q_LOGGING_CATEGORY(lcSerial, "kestrafin.serial", QtInfoMsg)
