// SPDX-License-Identifier: MIT
#include "app/ProfileMenu.h"

#include "app/ApplicationTitle.h"
#include "app/ButtonsDialog.h"
#include "app/ErrorBoundary.h"
#include "app/LineCheckDialog.h"
#include "app/MappingControl.h"
#include "app/Unit1.h"
#include "profile/Profile.h"
#include "serial/TComPort.h"

#include <QContextMenuEvent>
#include <QInputDialog>
#include <QMenu>

ProfileMenu::ProfileMenu(TForm1& form, MappingControl& control, PadOutput output)
    : QObject(&form), form_(form), control_(control), output_(output)
{
    form.installEventFilter(this);
}

bool ProfileMenu::eventFilter(QObject* watched, QEvent* event)
{
    // The buttons pass theirs on to the window, the Menu key's included.
    if (watched == &form_ && event->type() == QEvent::ContextMenu) {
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
    auto* menu = new QMenu(&form_);
    menu->setAccessibleName(QStringLiteral("Pad menu"));
    QMenu* profiles = menu->addMenu(QStringLiteral("Profile"));
    profiles->setAccessibleName(QStringLiteral("Profile"));
    profiles->addAction(QStringLiteral("Default"), this, [this] { useDefault(); });
    const QStringList names = savedProfileNames();
    if (!names.isEmpty())
        profiles->addSeparator();
    for (const QString& name : names)
        profiles->addAction(name, this, [this, name] { useProfile(name); });
    profiles->addSeparator();
    profiles->addAction(QStringLiteral("Save as..."), this, [this] { askAndSave(); });
    menu->addAction(QStringLiteral("Buttons..."), this, [this] { editButtons(); });
    // Only an open line has anything to check.
    menu->addAction(QStringLiteral("Line check..."), this, [this] { showLineCheck(); })
        ->setEnabled(form_.porta->Connected() && !form_.porta->waitingForDevice());
    return menu;
}

bool ProfileMenu::useDefault()
{
    QString error;
    if (!control_.apply(ButtonMapping::defaults(output_), error)) {
        showError(form_.applicationTitle, error, {}, &form_);
        return false;
    }
    return true;
}

bool ProfileMenu::useProfile(const QString& name)
{
    QString error;
    const std::optional<Profile> profile = loadProfile(profilePath(name), error);
    if (!profile || !control_.apply(profile->mapping, error)) {
        showError(form_.applicationTitle, error, {}, &form_);
        return false;
    }
    output_ = profile->output;
    return true;
}

void ProfileMenu::editButtons()
{
    ButtonsDialog dialog(control_.mapping(), control_.mapper(), form_);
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
    bool ok = false;
    const QString name =
        QInputDialog::getText(&form_, form_.applicationTitle, QStringLiteral("Profile name:"),
                              QLineEdit::Normal, QString(), &ok)
            .trimmed();
    if (ok && !name.isEmpty())
        saveAs(name);
}

bool ProfileMenu::saveAs(const QString& name)
{
    // A name is a file in the profiles folder, never a path somewhere else.
    if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) {
        showError(form_.applicationTitle,
                  QStringLiteral("A profile name may not contain a slash or begin with a dot"), {},
                  &form_);
        return false;
    }
    Profile profile;
    profile.output = output_;
    profile.mapping = control_.mapping();
    profile.port = form_.porta->Port();
    profile.line = form_.porta->Settings();
    QString error;
    const QString path = profilesFolder() + QLatin1Char('/') + name + QStringLiteral(".json");
    if (!saveProfile(path, profile, error)) {
        showError(form_.applicationTitle, error, {}, &form_);
        return false;
    }
    return true;
}
