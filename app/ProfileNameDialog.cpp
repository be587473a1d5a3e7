// SPDX-License-Identifier: MIT
#include "app/ProfileNameDialog.h"

#include <QFile>
#include <QPushButton>
#include <climits>

namespace {

const QLatin1String kExtension(".json");

} // namespace

ProfileNameDialog::ProfileNameDialog(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    connect(name, &QLineEdit::textChanged, this, &ProfileNameDialog::check);
    check();
}

QString ProfileNameDialog::profileName() const
{
    return profileNameOf(name->text());
}

QString ProfileNameDialog::profileNameOf(const QString& typed)
{
    QString base = typed.trimmed();
    // "x.json" is the file x.json, and the profile x, not x.json.json.
    if (base.endsWith(kExtension))
        base.chop(kExtension.size());
    return base;
}

QString ProfileNameDialog::problemWith(const QString& typed)
{
    const QString base = profileNameOf(typed);
    for (const QChar c : typed) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("A profile name may not contain a control character "
                                  "(a new line, a tab)");
    }
    if (base.contains(QLatin1Char('/')))
        return QStringLiteral("A profile name may not contain a slash");
    if (base.isEmpty())
        return QStringLiteral("Type a name for the profile");
    // The menu lists the folder's files without the hidden ones, and "." and ".." are
    // the folder and its parent.
    if (base.startsWith(QLatin1Char('.')))
        return QStringLiteral("A profile name may not begin with a dot");
    const qsizetype bytes = QFile::encodeName(base + kExtension).size();
    if (bytes > NAME_MAX)
        return QStringLiteral("The name is too long for a file name: at most %1 bytes with "
                              "\".json\", and this one has %2")
            .arg(NAME_MAX)
            .arg(bytes);
    return {};
}

void ProfileNameDialog::check()
{
    const QString why = problemWith(name->text());
    // Nothing to say while the field is empty: OK is just not offered yet.
    problem->setText(name->text().trimmed().isEmpty() ? QString() : why);
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(why.isEmpty());
}
