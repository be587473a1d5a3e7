// SPDX-License-Identifier: MIT
#pragma once

#include "app/ActiveWindowSource.h"
#include "pad/ButtonMapping.h"
#include "profile/WindowMatch.h"

#include <QLoggingCategory>
#include <QObject>
#include <memory>
#include <vector>

class MappingControl;

Q_DECLARE_LOGGING_CATEGORY(lcFollow)

// Puts in force the profile whose "match" names the active window's class, and the
// start profile when none does. The switch goes through MappingControl: a button held
// across it keeps what it pressed until its release, so neither a short-lived window
// nor a switch leaves a key down or changes a press under the player's thumb.
class ProfileFollower : public QObject
{
    Q_OBJECT

public:
    // start: the map the program started with, back in force when no profile matches;
    // xDisplay: the X display to watch, empty for $DISPLAY.
    ProfileFollower(MappingControl& control, const ButtonMapping& start, const QByteArray& xDisplay,
                    QObject* parent = nullptr);
    ~ProfileFollower() override;

    // The saved profiles that name windows, in the order of their file names; the
    // ones that cannot be read are said on the terminal and left out.
    static std::vector<FollowCandidate> savedCandidates();
    // The source this desktop offers (Sway's IPC, else X11), or nullptr after saying
    // once on the terminal why there is none.
    static std::unique_ptr<ActiveWindowSource> desktopSource(const QByteArray& xDisplay);

    // Takes the source (first following takes desktopSource's); reports from it count
    // only while following.
    void setSource(std::unique_ptr<ActiveWindowSource> source);
    const std::vector<FollowCandidate>& candidates() const { return candidates_; }
    // Off, the profile in force stays; on, the saved profiles are read again and the
    // last active window chooses.
    void setFollowing(bool on);
    bool following() const { return following_; }
    // The name of the profile in force, empty for the start profile.
    const QString& profileInForce() const { return inForce_; }
    // The output the candidate of that name brings (what its unnamed buttons send).
    PadOutput outputOf(const QString& name) const;

signals:
    void profileInForceChanged(const QString& name);
    void followingChanged(bool on);

private:
    void windowActivated(const QStringList& names, bool ours);
    void choose();

    MappingControl& control_;
    ButtonMapping start_;
    QByteArray xDisplay_;
    bool sourceChosen_ = false;
    std::vector<FollowCandidate> candidates_;
    std::unique_ptr<ActiveWindowSource> source_;
    bool following_ = false;
    bool seen_ = false; // some window other than ours has been active
    QStringList lastNames_;
    QString inForce_;
};
