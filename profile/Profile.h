// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"
#include "serial/LineSettings.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// A saved pad set-up: what each button sends and, when saved with them, the port and
// its line. One JSON file per profile (see README, "Mapping"), under
// $XDG_CONFIG_HOME/kestrafin/profiles/NAME.json.
struct Profile
{
    PadOutput output = PadOutput::keys;
    ButtonMapping mapping = ButtonMapping::defaults(PadOutput::keys);
    QString port;                     // empty: the file names none
    std::optional<LineSettings> line; // empty: the file names none
    // The buttons the file names; the others follow the output.
    std::array<bool, kButtonMap.size()> named{};
    // Window classes (globs) that put this profile in force under --auto, and that
    // never switch profiles.
    QStringList match;
    QStringList ignore;
};

// $XDG_CONFIG_HOME/kestrafin/profiles, or ~/.config/kestrafin/profiles.
QString profilesFolder();
// A name with a '/' or ending in ".json" is a path; any other is a profile's name.
QString profilePath(const QString& nameOrPath);
// The names of the saved profiles, sorted. When the folder exists but cannot be
// listed, problem (if given) says why; no folder yet is no problem.
QStringList savedProfileNames(QString* problem = nullptr);

// Reads a profile. On failure returns nothing and fills error with one line that
// names the file and the line (malformed JSON) or the field (a wrong value).
std::optional<Profile> loadProfile(const QString& path, QString& error);
QByteArray profileToJson(const Profile& profile);
// Writes the whole file or nothing (a temporary file renamed over the old one),
// creating the folder if needed. On failure fills error with what to do.
bool saveProfile(const QString& path, const Profile& profile, QString& error);
