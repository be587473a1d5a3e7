// SPDX-License-Identifier: MIT
#include "app/ErrorBoundary.h"

#include "app/ApplicationTitle.h"

#include <QApplication>
#include <QMessageBox>

void showError(const QString& title, const QString& message)
{
    // Application-modal: while the box is up the other windows take no input.
    QMessageBox box(QMessageBox::Critical, title, withFullStop(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
