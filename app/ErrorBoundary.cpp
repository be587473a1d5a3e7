#include "app/ErrorBoundary.h"

#include "app/ApplicationTitle.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QString g_title;
}

void setApplicationTitle(const QString& title)
{
    g_title = title;
}

const QString& applicationTitle()
{
    return g_title;
}

void showError(const QString& message)
{
    // Application-modal: while the box is up the other windows take no input.
    QMessageBox box(QMessageBox::Critical, g_title, withFullStop(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
