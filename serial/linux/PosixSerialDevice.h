// SPDX-License-Identifier: MIT
#pragma once

#include "serial/SerialDevice.h"

#include <memory>

// A tty through termios and the kernel's termios2, held exclusively while open.
std::unique_ptr<SerialDevice> makePosixSerialDevice();
