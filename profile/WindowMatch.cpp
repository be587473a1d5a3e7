// SPDX-License-Identifier: MIT
#include "profile/WindowMatch.h"

#include <QJsonArray>
#include <fnmatch.h>

// Empty names are skipped, so that a window with no instance or class cannot match a "*" glob.
// Returns true at the first hit; no globs or no names gives false.
bool globsMatch(const QStringList& globs, const QStringList& names)
{
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        const QByteArray text = name.toUtf8();
        for (const QString& glob : globs) {
            if (::fnmatch(glob.toUtf8().constData(), text.constData(), FNM_CASEFOLD) == 0)
                return true;
        }
    }
    return false;
}

// Every candidate's ignore list is checked before any match list, so an ignore wins even over an
// earlier profile's match. Matching then keeps the first hit in candidate order. The second hit is
// recorded and ends the search, so a third is never reported.
FollowChoice chooseProfile(const std::vector<FollowCandidate>& candidates, const QStringList& names)
{
    FollowChoice choice;
    for (const FollowCandidate& candidate : candidates) {
        if (globsMatch(candidate.profile.ignore, names)) {
            // One profile's ignore list is enough: a popup must not flip any map.
            return FollowChoice{nullptr, nullptr, true};
        }
    }
    for (const FollowCandidate& candidate : candidates) {
        if (!globsMatch(candidate.profile.match, names))
            continue;
        if (!choice.chosen) {
            choice.chosen = &candidate;
        } else {
            choice.passedOver = &candidate;
            break;
        }
    }
    return choice;
}

// Builds into a local list and assigns globs only when every item is a non-empty string, so a
// failure leaves globs as it was. why is set up front and cleared only on success. An empty array
// is accepted.
bool readGlobs(const QJsonValue& value, QStringList& globs, QString& why)
{
    why = QStringLiteral("a list of window classes such as [\"retroarch\", \"*snes*\"] expected");
    if (!value.isArray())
        return false;
    QStringList read;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString() || item.toString().isEmpty())
            return false;
        read << item.toString();
    }
    globs = read;
    why.clear();
    return true;
}
