// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// What the serial port tells the user on the terminal (a lost line, how to get
// permission). Tests expect these lines by name; anything else still fails a test.
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
