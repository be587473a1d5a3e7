// SPDX-License-Identifier: MIT
#pragma once

#include "keys/KeySinkChoice.h"

#include <QString>
#include <QStringList>

struct CommandLineOptions
{
    QString port; // empty: the built-in "COM8"
    KeysOption keys = KeysOption::automatic;
    bool connect = false; // open the port once the window is shown
};

// Reads the program's own options; --help and --version print and end the process
// with exit code 0, an unknown option prints the reason and ends it with code 2.
CommandLineOptions parseCommandLine(const QStringList& arguments);
