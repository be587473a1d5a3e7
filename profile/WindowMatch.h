// SPDX-License-Identifier: MIT
#pragma once

#include "profile/Profile.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <vector>

// A profile that the active window can choose: its name (the file's, without .json)
// and what it holds.
struct FollowCandidate
{
    QString name;
    Profile profile;
};

// What the active window chooses among the candidates, given in the order of their
// file names.
struct FollowChoice
{
    // The profile that matched first, or nullptr: the start profile's turn.
    const FollowCandidate* chosen = nullptr;
    // A later profile that matched too and lost to chosen, or nullptr.
    const FollowCandidate* passedOver = nullptr;
    // Some profile ignores this window: the profile in force stays.
    bool ignored = false;
};

// Whether a shell-style glob (*, ?, [...]) of globs matches one of names, without
// regard to case.
bool globsMatch(const QStringList& globs, const QStringList& names);
// names: the window's instance and class (or Wayland app_id), either of which may match.
FollowChoice chooseProfile(const std::vector<FollowCandidate>& candidates,
                           const QStringList& names);
// Reads a profile's "match" or "ignore" list: an array of non-empty texts. Fills why
// when it is not one.
bool readGlobs(const QJsonValue& value, QStringList& globs, QString& why);
