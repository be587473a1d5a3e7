// SPDX-License-Identifier: MIT
#include "app/ErrorBoundary.h"

#include "app/ApplicationTitle.h"

#include <QApplication>
#include <QMessageBox>

void showError(const QString& title, const QString& message, const QString& hint, QWidget* parent)
{
    // Application-modal: while the box is up the other windows take no input.
    QMessageBox box(QMessageBox::Critical, title, withFullStop(message), QMessageBox::Ok,
                    parent ? parent : QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // A program started from the menu has no terminal: the box is the only place the
    // user sees what to do.
    if (!hint.isEmpty())
        box.setInformativeText(hint);
    box.exec();
}
