// SPDX-License-Identifier: MIT
#pragma once

// Chooses how the toolkit talks to the display, before the application object exists:
// the program and the benchmarks that time its frames must paint the same way.
void chooseToolkitSettings();
