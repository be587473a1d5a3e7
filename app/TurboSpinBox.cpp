// SPDX-License-Identifier: MIT
#include "app/TurboSpinBox.h"

#include <QToolTip>

TurboSpinBox::TurboSpinBox(QWidget* parent) : QSpinBox(parent)
{
    // Zero stands for no turbo; the refusal message quotes the top of the range through maximum().
    setRange(0, 30);
}

QValidator::State TurboSpinBox::validate(QString& input, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state == QValidator::Invalid) {
        QString typed = input;
        // The suffix is dropped so that the message quotes only what the user typed.
        if (typed.endsWith(suffix()))
            typed.chop(suffix().size());
        refusal_ = QStringLiteral("Turbo takes a whole number of presses a second, 1 to %1; "
                                  "\"%2\" is not one")
                       .arg(maximum())
                       .arg(typed.trimmed());
        // The tip appears just below the field's lower-left corner.
        QToolTip::showText(mapToGlobal(QPoint(0, height())), refusal_);
    }
    return state;
}
