// SPDX-License-Identifier: MIT
#include "serial/LineRestore.h"

#include "serial/linux/FoundLines.h"

void restoreEveryPortLine() noexcept
{
    // All the work is FoundLines::restoreAll's, which must stay async-signal-safe.
    FoundLines::restoreAll();
}
