// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The device path a port name stands for: a path as it is, COMn for the n-th legacy
// port /dev/ttyS(n-1), anything else a name under /dev.
QString devicePath(const QString& portName);
