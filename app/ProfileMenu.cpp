// SPDX-License-Identifier: MIT
#include "app/ProfileMenu.h"

#include "app/ApplicationTitle.h"
#include "app/ButtonsDialog.h"
#include "app/ConnectionControl.h"
#include "app/ErrorBoundary.h"
#include "app/LineCheckDialog.h"
#include "app/MappingControl.h"
#include "app/ProfileFollower.h"
#include "app/ProfileListDialog.h"
#include "app/ProfileNameDialog.h"
#include "app/Unit1.h"
#include "profile/Profile.h"
#include "serial/TComPort.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <algorithm>

namespace {

// Past this many the submenu holds the most recently saved, and "More..." the rest.
constexpr qsizetype kMenuProfiles = 10;

// The same folder/name.json form that setStartProfile recognizes as a saved profile.
QString savedProfilePath(const QString& name)
{
    return profilesFolder() + QLatin1Char('/') + name + QStringLiteral(".json");
}

// Sorted by modification time, newest first. stable_sort keeps the given order for equal times.
// For example, 12 names give the 10 newest.
QStringList mostRecent(const QStringList& names)
{
    std::vector<std::pair<QDateTime, QString>> dated;
    dated.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names)
        dated.emplace_back(QFileInfo(savedProfilePath(name)).lastModified(), name);
    std::stable_sort(dated.begin(), dated.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList recent;
    for (std::size_t i = 0; i < dated.size() && recent.size() < kMenuProfiles; ++i)
        recent << dated[i].second;
    return recent;
}

} // namespace

// Parented to the form, so it goes with the form. The filter receives the form's context-menu
// events.
ProfileMenu::ProfileMenu(TForm1& form, MappingControl& control, PadOutput output)
    : QObject(&form), form_(form), control_(control), output_(output)
{
    form.installEventFilter(this);
}

bool ProfileMenu::eventFilter(QObject* watched, QEvent* event)
{
    // The buttons pass theirs on to the window, the Menu key's included.
    if (watched == &form_ && event->type() == QEvent::ContextMenu) {
        // popup returns at once, and WA_DeleteOnClose disposes of each menu built here. Returning
        // true keeps the form from handling the event too.
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        QMenu* menu = makeMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(menuEvent->globalPos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QMenu* ProfileMenu::makeMenu()
{
    // Built afresh on each opening, so the checks show the current profile, following state and
    // autostart file.
    auto* menu = new QMenu(&form_);
    menu->setAccessibleName(QStringLiteral("Pad menu"));
    addProfileSubmenu(menu);
    // The follow item appears only while follower_ is set. Its toggle goes straight to
    // setFollowing.
    if (follower_) {
        QAction* follow = menu->addAction(QStringLiteral("Follow the active window"));
        follow->setCheckable(true);
        follow->setChecked(follower_->following());
        connect(follow, &QAction::toggled, follower_, &ProfileFollower::setFollowing);
    }
    menu->addAction(QStringLiteral("Buttons..."), this, [this] { editButtons(); });
    // Only an open line has anything to check.
    menu->addAction(QStringLiteral("Line check..."), this, [this] { showLineCheck(); })
        ->setEnabled(form_.porta->Connected() && !form_.porta->waitingForDevice());
    addStartAtLogin(menu);
    return menu;
}

QMenu* ProfileMenu::addProfileSubmenu(QMenu* menu)
{
    QMenu* profiles = menu->addMenu(QStringLiteral("Profile"));
    profiles->setAccessibleName(QStringLiteral("Profile"));
    // Marks the action whose name equals profile_. Default passes an empty name, matching the
    // cleared profile_ of the default map.
    auto checkable = [this](QAction* action, const QString& name) {
        action->setCheckable(true);
        action->setChecked(name == profile_);
    };
    checkable(profiles->addAction(QStringLiteral("Default"), this, [this] { useDefault(); }),
              QString());
    QString unreadable;
    const QStringList names = savedProfileNames(&unreadable);
    // The separator is added only when something follows it.
    if (!names.isEmpty() || !unreadable.isEmpty())
        profiles->addSeparator();
    // Said where the profiles would be, rather than leaving them missing unexplained.
    if (!unreadable.isEmpty())
        profiles->addAction(unreadable)->setEnabled(false);
    // With exactly 10 names all of them show, in the order savedProfileNames gives. From 11 on,
    // the 10 newest show and More... offers every name.
    const bool many = names.size() > kMenuProfiles;
    for (const QString& name : many ? mostRecent(names) : names)
        checkable(profiles->addAction(name, this, [this, name] { useProfile(name); }), name);
    if (many)
        profiles->addAction(QStringLiteral("More..."), this, [this] { chooseFromList(); });
    profiles->addSeparator();
    profiles->addAction(QStringLiteral("Save as..."), this, [this] { askAndSave(); });
    return profiles;
}

QAction* ProfileMenu::addStartAtLogin(QMenu* menu)
{
    QAction* action = menu->addAction(QStringLiteral("Start at login"));
    action->setCheckable(true);
    // The file is the setting: a desktop's own autostart settings may have changed it.
    action->setChecked(autostartEnabled(autostartPlaces));
    connect(action, &QAction::triggered, this, [this](bool on) { setStartAtLogin(on); });
    return action;
}

void ProfileMenu::setStartProfile(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    // A .json file directly in the profiles folder is named by its base name, e.g. race.json gives
    // "race". Any other path is kept whole, and then no menu entry matches it.
    profile_ = file.absolutePath() == QFileInfo(profilesFolder()).absoluteFilePath() &&
                       file.suffix() == QStringLiteral("json")
                   ? file.completeBaseName()
                   : path;
    QString ignored;
    // The load error is dropped. An unreadable file leaves profilePort_ as the caller left it.
    if (const std::optional<Profile> profile = loadProfile(path, ignored))
        profilePort_ = profile->port;
}

void ProfileMenu::showProfileInForce(const QString& path, PadOutput output)
{
    output_ = output;
    // Cleared first, so an empty path leaves the state of the default map.
    profile_.clear();
    profilePort_.clear();
    setStartProfile(path);
    emit profileChanged();
}

AutostartOptions ProfileMenu::autostartOptions() const
{
    AutostartOptions options;
    // follow is true only with a follower that is following.
    options.follow = follower_ && follower_->following();
    options.profile = profile_;
    // The port rides along only when the start would not open it anyway.
    const QString started = profilePort_.isEmpty() ? QStringLiteral("COM8") : profilePort_;
    if (form_.porta->Port() != started)
        options.port = form_.porta->Port();
    return options;
}

bool ProfileMenu::setStartAtLogin(bool on)
{
    QString error;
    // On failure the error is shown and false is returned.
    if (setAutostart(autostartPlaces, on, autostartOptions(), error))
        return true;
    showError(form_.applicationTitle, error, {}, &form_);
    return false;
}

bool ProfileMenu::useDefault()
{
    QString error;
    // The default map is made for the output in force. Profile state is cleared only after apply
    // succeeds.
    if (!control_.apply(ButtonMapping::defaults(output_), error)) {
        showError(form_.applicationTitle, error, {}, &form_);
        return false;
    }
    profile_.clear();
    profilePort_.clear();
    emit profileChanged();
    return true;
}

bool ProfileMenu::useProfile(const QString& name)
{
    QString error;
    const std::optional<Profile> profile = loadProfile(savedProfilePath(name), error);
    // A file that cannot be loaded and a map that cannot be applied both end here, with the
    // message from whichever failed.
    if (!profile || !control_.apply(profile->mapping, error)) {
        showError(form_.applicationTitle, error, {}, &form_);
        return false;
    }
    output_ = profile->output;
    profile_ = name;
    profilePort_ = profile->port;
    // The map and the menu's name are updated before the port change, so they stay even if the
    // port or line change fails.
    emit profileChanged();
    bool portApplied = false;
    // With the setup dialog's errors: the same change of port and line as its OK.
    runGuarded(form_.applicationTitle, [&] {
        applyPortAndLine(*form_.porta, profile->port, profile->line);
        // Set only after applyPortAndLine returns, so the result tells whether the port and line
        // were applied.
        portApplied = true;
    });
    return portApplied;
}

void ProfileMenu::chooseFromList()
{
    // The names are read again, so a profile saved since the menu was built is offered too.
    ProfileListDialog dialog(savedProfileNames(), &form_);
    if (dialog.exec() == QDialog::Accepted && !dialog.chosen().isEmpty())
        useProfile(dialog.chosen());
}

void ProfileMenu::editButtons()
{
    ButtonsDialog dialog(control_.mapping(), control_.mapper(), form_);
    // Each failed OK shows the error and reopens the same dialog. Cancel ends the loop with the
    // old map still in force.
    while (dialog.exec() == QDialog::Accepted) {
        QString error;
        const std::optional<ButtonMapping> mapping = dialog.mapping(error);
        if (mapping && control_.apply(*mapping, error))
            return;
        // The dialog stays as the user left it, to be mended or cancelled.
        showError(form_.applicationTitle, error, {}, &form_);
    }
}

LineCheckDialog* ProfileMenu::showLineCheck()
{
    // While lineCheck_ holds a dialog, a request brings it forward rather than making a second
    // one.
    if (!lineCheck_) {
        lineCheck_ = new LineCheckDialog(*form_.porta, &form_);
        lineCheck_->setAttribute(Qt::WA_DeleteOnClose);
    }
    lineCheck_->show();
    lineCheck_->raise();
    lineCheck_->activateWindow();
    return lineCheck_;
}

void ProfileMenu::askAndSave()
{
    ProfileNameDialog dialog(&form_);
    // A name refused on saving, or not to replace another, can be mended there.
    while (dialog.exec() == QDialog::Accepted) {
        if (saveAs(dialog.name->text()))
            return;
    }
}

bool ProfileMenu::saveAs(const QString& typed)
{
    if (const QString why = ProfileNameDialog::problemWith(typed); !why.isEmpty()) {
        showError(form_.applicationTitle, why, {}, &form_);
        return false;
    }
    // The name is taken from the typed text only after problemWith has found nothing wrong with
    // it.
    const QString name = ProfileNameDialog::profileNameOf(typed);
    const QString path = savedProfilePath(name);
    if (QFileInfo::exists(path) &&
        QMessageBox::question(&form_, form_.applicationTitle,
                              QStringLiteral("Replace profile \"%1\"?").arg(name)) !=
            QMessageBox::Yes)
        return false;
    Profile profile;
    // The windows an old profile follows are no part of the map: they stay.
    QString unread;
    // A missing or unreadable old file simply gives no match or ignore lines; its error is not
    // shown.
    if (const std::optional<Profile> old = loadProfile(path, unread)) {
        profile.match = old->match;
        profile.ignore = old->ignore;
    }
    profile.output = output_;
    profile.mapping = control_.mapping();
    // The port and line come from the live port, not from the profile that was last loaded.
    profile.port = form_.porta->Port();
    profile.line = form_.porta->Settings();
    QString error;
    if (!saveProfile(path, profile, error)) {
        showError(form_.applicationTitle, error, {}, &form_);
        return false;
    }
    return true;
}
