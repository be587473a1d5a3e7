// SPDX-License-Identifier: MIT
#pragma once

#include "keys/KeySinkChoice.h"
#include "profile/MappingChoice.h"

#include <QString>
#include <optional>

// The mapping and the port come from MappingChoice, which a profile may fill in.
struct CommandLineOptions : MappingChoice
{
    // Qt's own, as given: what main needs to know before Qt opens the display.
    QString platform;
    QString display;
    KeysOption keys = KeysOption::automatic;
    bool connect = false;    // open the port once the window is shown
    bool autoFollow = false; // --auto: the active window chooses the profile
    bool tray = false;       // an icon in the system tray, which the window closes to
    bool hidden = false;     // start in the tray (implies tray)
    // --probe: read the line for probeSeconds and say what arrives, with no window,
    // no display and no keys.
    bool probe = false;
    double probeSeconds = 3;
};

// What the process prints and its exit status when the command line ends it before it
// runs.
struct CommandLineExit
{
    int status = 0;
    QString out; // for standard output
    QString err; // for standard error
};

// Reads the program's options, and passes Qt's own, from argv as given, before any
// application object exists: so --help answers and a wrong option is refused the same
// with or without a display. Returns nothing and fills end when the program is not to
// run: --help, --help-all and --version give their text and status 0; a wrong option or
// argument gives the reason and a pointer to --help, and status 2.
std::optional<CommandLineOptions> parseCommandLine(int argc, char* argv[], CommandLineExit& end);
