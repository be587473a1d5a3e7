// SPDX-License-Identifier: MIT
#pragma once

// Puts every open port's line back as its device was found and lets go of the
// exclusive hold, for a program about to die of a signal, which never closes its
// ports. Async-signal-safe.
void restoreEveryPortLine() noexcept;
