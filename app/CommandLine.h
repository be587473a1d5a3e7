// SPDX-License-Identifier: MIT
#pragma once

#include "keys/KeySinkChoice.h"

#include <QString>

struct CommandLineOptions
{
    QString port; // empty: the built-in "COM8"
    // Qt's own, as given: what main needs to know before Qt opens the display.
    QString platform;
    QString display;
    KeysOption keys = KeysOption::automatic;
    bool connect = false; // open the port once the window is shown
};

// Reads the program's options, and passes Qt's own, from argv as given, before any
// application object exists: so --help answers and a wrong option is refused the same
// with or without a display. --help, --help-all and --version print and end the process
// with exit code 0; a wrong option or argument prints the reason and a pointer to
// --help, and ends it with code 2.
CommandLineOptions parseCommandLine(int argc, char* argv[]);
