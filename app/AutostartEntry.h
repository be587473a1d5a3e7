// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

// What the login start repeats of this run: plain values, so that an option added to the
// program is one more field and one more line in autostartExec.
struct AutostartOptions
{
    QString profile; // a name under the profiles folder or a path; empty: none
    QString port;    // empty: the one the profile (or the built-in COM8) gives
    bool follow = false;
};

// Where XDG Autostart looks: the user's folder, and the system's whose entries the
// user's may switch off. Tests point both elsewhere.
struct AutostartPlaces
{
    QString userFolder;   // $XDG_CONFIG_HOME/autostart
    QString systemFolder; // /etc/xdg/autostart
    static AutostartPlaces standard();
    QString userFile() const;
    QString systemFile() const;
};

// The Exec value of the entry, quoted and escaped as freedesktop.org's Desktop Entry
// format says. A port name that is not UTF-8 has no spelling there: nothing, and error says so.
std::optional<QString> autostartExec(const AutostartOptions& options, QString& error);

// Whether the desktop will start the program at login: the user's entry decides when it
// exists, else the system's.
bool autostartEnabled(const AutostartPlaces& places);

// Turns the start at login on (the user's entry, written whole or not at all) or off
// (the entry removed, or Hidden where a system entry would start it anyway). Returns
// false and fills error with one line when the file could not be written or removed.
bool setAutostart(const AutostartPlaces& places, bool on, const AutostartOptions& options,
                  QString& error);
