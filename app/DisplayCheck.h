// SPDX-License-Identifier: MIT
#pragma once

#include "app/CommandLine.h"

#include <QString>

// Qt aborts the process when none of the display platforms it tries (Wayland, X11)
// can reach its display. This tries them first, in Qt's order, and returns why none
// can be used (one line, without the program's name), or an empty string.
QString unreachableDisplay(const CommandLineOptions& options);
