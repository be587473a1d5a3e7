// SPDX-License-Identifier: MIT
#pragma once

// moc need not read the form; whether uic has written it yet when moc runs
// would otherwise change what moc writes, and so the build's bytes.
#ifndef Q_MOC_RUN
#include "ui_ProfileListDialog.h"
#endif

#include <QDialog>
#include <QString>
#include <QStringList>

// Every saved profile, for when there are more than the menu shows: typing in the
// search field keeps the names that contain it, and OK (or Return, or a double click)
// chooses the one selected.
class ProfileListDialog : public QDialog, public Ui::ProfileListDialog
{
    Q_OBJECT

public:
    ProfileListDialog(const QStringList& names, QWidget* parent = nullptr);

    // The selected profile's name; empty when none is shown.
    QString chosen() const;

private:
    void filter(const QString& text);
};
