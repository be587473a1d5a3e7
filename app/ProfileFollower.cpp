// SPDX-License-Identifier: MIT
#include "app/ProfileFollower.h"

#include "app/KWinActiveWindow.h"
#include "app/MappingControl.h"
#include "app/SwayActiveWindow.h"
#include "app/X11ActiveWindow.h"
#include "profile/Profile.h"

// Debug lines stay off unless the user's logging rules ask for them.
Q_LOGGING_CATEGORY(lcFollow, "kestrafin.follow", QtInfoMsg)

namespace {

// For example, {"a", "b"} gives "a" / "b" in quotes, and an empty list gives (none), for the log
// lines.
QString classText(const QStringList& names)
{
    return names.isEmpty() ? QStringLiteral("(none)")
                           : QStringLiteral("\"%1\"").arg(names.join(QStringLiteral("\" / \"")));
}

} // namespace

// start is copied, so the start map stays as given whatever the caller does with its own.
ProfileFollower::ProfileFollower(MappingControl& control, const ButtonMapping& start,
                                 const QByteArray& xDisplay, QObject* parent)
    : QObject(parent), control_(control), start_(start), xDisplay_(xDisplay)
{
}

ProfileFollower::~ProfileFollower() = default;

std::vector<FollowCandidate> ProfileFollower::savedCandidates()
{
    std::vector<FollowCandidate> candidates;
    QString problem;
    // A problem reading the folder is warned about, but any names it still returned are used.
    const QStringList names = savedProfileNames(&problem);
    if (!problem.isEmpty())
        qCWarning(lcFollow, "%s", qPrintable(problem));
    for (const QString& name : names) {
        QString error;
        std::optional<Profile> profile = loadProfile(profilePath(name), error);
        if (!profile) {
            qCWarning(lcFollow, "%s", qPrintable(error));
            continue;
        }
        // A profile with neither match nor ignore names no windows, so it cannot be chosen and is
        // left out.
        if (!profile->match.isEmpty() || !profile->ignore.isEmpty())
            candidates.push_back({name, std::move(*profile)});
    }
    return candidates;
}

// Tried in order: Sway when SWAYSOCK is set, then KWin, then X11. A failure of the first two is
// warned about and falls through to the next.
std::unique_ptr<ActiveWindowSource> ProfileFollower::desktopSource(const QByteArray& xDisplay)
{
    QString why;
    if (const QString sway = qEnvironmentVariable("SWAYSOCK"); !sway.isEmpty()) {
        if (std::unique_ptr<SwayActiveWindow> source = SwayActiveWindow::open(sway, why))
            return source;
        qCWarning(lcFollow, "%s", qPrintable(why));
    }
    if (KWinActiveWindow::inSession()) {
        if (std::unique_ptr<KWinActiveWindow> source = KWinActiveWindow::open(why))
            return source;
        qCWarning(lcFollow, "%s", qPrintable(why));
    }
    // In a Wayland session XWayland's root names only its own windows, and none while a
    // native one is active: it would answer for a few windows and stay silent for the rest.
    const bool wayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                         qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    // X11 is tried only outside Wayland and with a display given or DISPLAY set. Its own failure
    // reason is not logged; the general warning below is.
    if (!wayland && (!xDisplay.isEmpty() || qEnvironmentVariableIsSet("DISPLAY"))) {
        if (std::unique_ptr<X11ActiveWindow> source = X11ActiveWindow::open(xDisplay, why))
            return source;
    }
    qCWarning(lcFollow, "--auto: this desktop does not tell programs which window is active, "
                        "so the start profile stays in force");
    return nullptr;
}

PadOutput ProfileFollower::outputOf(const QString& name) const
{
    for (const FollowCandidate& candidate : candidates_) {
        if (candidate.name == name)
            return candidate.profile.output;
    }
    // Any name not among the candidates, the empty start name included, gives keys.
    return PadOutput::keys;
}

void ProfileFollower::setSource(std::unique_ptr<ActiveWindowSource> source)
{
    source_ = std::move(source);
    // Set even for a null source, so that setFollowing does not ask desktopSource again.
    sourceChosen_ = true;
    if (!source_)
        return;
    // Connected before reportCurrent, so that whatever it reports reaches windowActivated.
    connect(source_.get(), &ActiveWindowSource::windowActivated, this,
            &ProfileFollower::windowActivated);
    source_->reportCurrent();
}

void ProfileFollower::setFollowing(bool on)
{
    if (on == following_)
        return;
    // following_ is set before a source is taken, because windowActivated chooses only while it is
    // true.
    following_ = on;
    // Read when asked for, and again each time: the default run reads nothing, and a
    // profile saved meanwhile counts.
    if (on)
        candidates_ = savedCandidates();
    emit followingChanged(on);
    // When no window other than ours has been seen yet, nothing is chosen until one is. Turning
    // following off applies nothing, and inForce_ stays.
    if (on && !sourceChosen_)
        setSource(desktopSource(xDisplay_));
    else if (on && seen_)
        choose();
}

void ProfileFollower::windowActivated(const QStringList& names, bool ours)
{
    // Our own windows (the menu, a dialog) leave the profile as it is.
    if (ours)
        return;
    // Our own windows return above without touching lastNames_, so the last foreign window keeps
    // choosing.
    seen_ = true;
    lastNames_ = names;
    if (following_)
        choose();
}

void ProfileFollower::choose()
{
    // An ignored window changes nothing. No chosen profile means the start map, named by an empty
    // string.
    const FollowChoice choice = chooseProfile(candidates_, lastNames_);
    if (choice.ignored)
        return;
    const QString name = choice.chosen ? choice.chosen->name : QString();
    // The same name as the one in force skips apply. For example, inForce_ "race" and a window
    // that matches nothing give an empty name, so start_ is applied and inForce_ becomes empty.
    if (name == inForce_)
        return;
    QString error;
    if (!control_.apply(choice.chosen ? choice.chosen->profile.mapping : start_, error)) {
        qCWarning(lcFollow, "profile \"%s\" for window class %s: %s", qPrintable(name),
                  qPrintable(classText(lastNames_)), qPrintable(error));
        // inForce_ is left unchanged, so the next activation tries the switch again.
        return;
    }
    inForce_ = name;
    if (!choice.chosen)
        qCDebug(lcFollow, "start profile for window class %s", qPrintable(classText(lastNames_)));
    else if (choice.passedOver)
        qCDebug(lcFollow, "profile \"%s\" for window class %s (\"%s\" matches too and sorts later)",
                qPrintable(name), qPrintable(classText(lastNames_)),
                qPrintable(choice.passedOver->name));
    else
        qCDebug(lcFollow, "profile \"%s\" for window class %s", qPrintable(name),
                qPrintable(classText(lastNames_)));
    // Emitted only after apply has succeeded.
    emit profileInForceChanged(name);
}
