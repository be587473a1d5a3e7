// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"
#include "serial/LineSettings.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the buttons send and on which line, as the command line and a profile choose
// it together.
struct MappingChoice
{
    QString port; // empty: the built-in "COM8"
    // What the buttons send: the profile's map, then --map on top, each button not
    // named by either following the output. The letters when nothing is chosen.
    ButtonMapping mapping = ButtonMapping::defaults(PadOutput::keys);
    QString profilePath;              // the profile read, if any
    std::optional<LineSettings> line; // the profile's line, if it has one
};

// The choice for the given texts (empty: not given) over given, whose port, when it
// names one, wins over the profile's. Returns nothing and fills error with one line
// that names the bad word (and the file and its line or field, for a profile) when
// something is wrong.
std::optional<MappingChoice> resolveMapping(MappingChoice given, const QString& profile,
                                            const QStringList& maps, const QString& output,
                                            QString& error);
