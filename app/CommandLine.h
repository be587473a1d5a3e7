// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

struct CommandLineOptions
{
    QString port; // empty: the built-in "COM8"
};

// Reads the program's own options; --help and --version print and end the process
// with exit code 0, an unknown option prints the reason and ends it with code 2.
CommandLineOptions parseCommandLine(const QStringList& arguments);
