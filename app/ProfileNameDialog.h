// SPDX-License-Identifier: MIT
#pragma once

// moc need not read the form; whether uic has written it yet when moc runs
// would otherwise change what moc writes, and so the build's bytes.
#ifndef Q_MOC_RUN
#include "ui_ProfileNameDialog.h"
#endif

#include <QDialog>
#include <QString>

// Asks for the name to save a profile as. OK is offered only for a name that can be
// saved and chosen again; below the field it says why another cannot.
class ProfileNameDialog : public QDialog, public Ui::ProfileNameDialog
{
    Q_OBJECT

public:
    explicit ProfileNameDialog(QWidget* parent = nullptr);

    // The profile's name: what was typed, without spaces around it or ".json".
    QString profileName() const;

    // Why a typed name cannot be a profile's: empty when it can. The profile is the file
    // NAME.json in the profiles folder, listed in the menu by NAME.
    static QString problemWith(const QString& typed);
    static QString profileNameOf(const QString& typed);

private:
    void check();
};
