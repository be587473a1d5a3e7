// SPDX-License-Identifier: MIT
#pragma once

struct CommandLineOptions;

// kestrafin --probe: opens the port as Conectar would, reads it for the time asked
// without a window and without sending any key, and prints the line check's figures
// and verdict. Needs no display: it runs on a QCoreApplication of its own. Returns
// the exit status: 0 when pad bytes arrived, 1 for any other verdict or a port that
// cannot be opened.
int runLineProbe(int argc, char* argv[], const CommandLineOptions& options);
