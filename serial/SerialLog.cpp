// SPDX-License-Identifier: MIT
#include "serial/SerialLog.h"

// Named after the program so that the default message pattern prints "kestrafin: ...".
Q_LOGGING_CATEGORY(lcSerial, "kestrafin")
