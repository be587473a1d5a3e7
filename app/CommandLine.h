// SPDX-License-Identifier: MIT
#pragma once

#include "keys/KeySinkChoice.h"
#include "pad/ButtonMapping.h"
#include "serial/LineSettings.h"

#include <QString>
#include <optional>

struct CommandLineOptions
{
    QString port; // empty: the built-in "COM8"
    // Qt's own, as given: what main needs to know before Qt opens the display.
    QString platform;
    QString display;
    KeysOption keys = KeysOption::automatic;
    bool connect = false; // open the port once the window is shown
    // What the buttons send: the profile's map, then --map on top, each button not
    // named by either following the output. The letters when nothing is chosen.
    ButtonMapping mapping = ButtonMapping::defaults(PadOutput::keys);
    QString profilePath;              // the profile read, if any
    std::optional<LineSettings> line; // the profile's line, if it has one
    // --probe: read the line for probeSeconds and say what arrives, with no window,
    // no display and no keys.
    bool probe = false;
    double probeSeconds = 3;
};

// The mapping part of the above, for the given texts (empty: not given). Returns
// nothing and fills error with one line that names the bad word (and the file and
// its line or field, for a profile) when something is wrong.
std::optional<CommandLineOptions> resolveMapping(CommandLineOptions options, const QString& profile,
                                                 const QStringList& maps, const QString& output,
                                                 QString& error);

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
