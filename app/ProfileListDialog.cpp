// SPDX-License-Identifier: MIT
#include "app/ProfileListDialog.h"

#include <QPushButton>

ProfileListDialog::ProfileListDialog(const QStringList& names, QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    list->addItems(names);
    connect(search, &QLineEdit::textChanged, this, &ProfileListDialog::filter);
    connect(list, &QListWidget::itemActivated, this, &QDialog::accept);
    // OK follows the current item: enabled only when there is one and the filter shows it.
    connect(list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        buttonBox->button(QDialogButtonBox::Ok)->setEnabled(current && !current->isHidden());
    });
    // Return in the search field chooses the selected name, the first one shown.
    connect(search, &QLineEdit::returnPressed, this, [this] {
        if (!chosen().isEmpty())
            accept();
    });
    // An empty filter shows every name and selects the first, so OK is enabled whenever the list
    // has any names.
    filter({});
    search->setFocus();
}

QString ProfileListDialog::chosen() const
{
    const QListWidgetItem* item = list->currentItem();
    return item && !item->isHidden() ? item->text() : QString();
}

void ProfileListDialog::filter(const QString& text)
{
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        // The match is case-insensitive and on any part of the name. "ra" keeps "race" and "Gran",
        // and the empty text keeps all.
        item->setHidden(!item->text().contains(text, Qt::CaseInsensitive));
        if (!first && !item->isHidden())
            first = item;
    }
    QListWidgetItem* current = list->currentItem();
    // The selection stays if still shown; otherwise it moves to the first shown name, or to none
    // when nothing matches.
    if (!current || current->isHidden())
        list->setCurrentItem(first);
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!chosen().isEmpty());
}
