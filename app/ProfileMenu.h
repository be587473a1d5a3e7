// SPDX-License-Identifier: MIT
#pragma once

#include "app/AutostartEntry.h"
#include "pad/ButtonMapping.h"

#include <QObject>
#include <QPointer>
#include <QString>

class LineCheckDialog;
class QAction;
class MappingControl;
class ProfileFollower;
class QMenu;
class TForm1;

// The main window's context menu (right click, or the Menu key): "Profile" with the
// default map, the saved profiles and "Save as...", "Buttons..." and "Line check...". It changes
// the window's fixed look in nothing; it only listens for the window's context-menu events.
class ProfileMenu : public QObject
{
    Q_OBJECT

public:
    ProfileMenu(TForm1& form, MappingControl& control, PadOutput output);

    // Adds the checkable "Follow the active window", which turns it on and off.
    void setFollower(ProfileFollower* follower) { follower_ = follower; }
    // A new menu, owned by the caller, as the window shows it.
    QMenu* makeMenu();
    // The "Profile" submenu, the profile in force checked, added to menu (the tray's too).
    QMenu* addProfileSubmenu(QMenu* menu);
    // The checkable "Start at login", its state read from the entry as the menu opens.
    QAction* addStartAtLogin(QMenu* menu);
    // The profile the program started with (--profile, a name or a path), if any.
    void setStartProfile(const QString& path);
    // The profile a followed window put in force (path), or the start one, with the
    // output it brought, which the default map and a saved profile then use.
    void showProfileInForce(const QString& path, PadOutput output);
    PadOutput outputInForce() const { return output_; }
    // The profile in force as the menu names it; empty: the default map.
    QString profileInForce() const { return profile_; }
    // What a login start would repeat of this run.
    AutostartOptions autostartOptions() const;
    // Turns the start at login on or off; a box says what went wrong.
    bool setStartAtLogin(bool on);

    AutostartPlaces autostartPlaces = AutostartPlaces::standard();
    // Puts a saved profile in force: its buttons and output, and the port and line it
    // names. A box says what went wrong, if anything.
    bool useProfile(const QString& name);
    bool useDefault();
    // Saves the map in force, with the port and its line, as a named profile, after
    // asking before it replaces one. An error box says what went wrong; nothing on
    // disk changes then, nor when the user keeps the old one.
    bool saveAs(const QString& name);
    // Opens the "Buttons" dialog; OK puts its map in force at once, Cancel changes
    // nothing.
    void editButtons();
    // Opens the line check of the open port beside the window, or raises the one
    // already open.
    LineCheckDialog* showLineCheck();

signals:
    // Another profile, or the default map, is in force.
    void profileChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askAndSave();
    void chooseFromList();

    TForm1& form_;
    MappingControl& control_;
    PadOutput output_;
    QString profile_;     // a name, or a path outside the profiles folder
    QString profilePort_; // the port the profile in force names, if any
    ProfileFollower* follower_ = nullptr;
    QPointer<LineCheckDialog> lineCheck_;
};
