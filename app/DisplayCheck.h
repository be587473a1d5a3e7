// SPDX-License-Identifier: MIT
#pragma once

#include "app/CommandLine.h"

#include <QString>

// Qt's X11 platform aborts the process when it cannot reach its display. When that
// platform is the one Qt will start, this tries the display first and returns why
// it cannot be used (one line, without the program's name), or an empty string.
QString unreachableDisplay(const CommandLineOptions& options);
