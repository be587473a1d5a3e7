// SPDX-License-Identifier: MIT
#pragma once

#include <QSpinBox>

// A turbo rate, 1 to 30 presses a second or none. A keystroke that would make it
// anything else is refused and the field says so at once, rather than leaving the
// user to find that "31" became 3.
class TurboSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit TurboSpinBox(QWidget* parent = nullptr);

    // What the field said about the last text it refused; empty before any.
    QString refusal() const { return refusal_; }

    QValidator::State validate(QString& input, int& pos) const override;

private:
    mutable QString refusal_;
};
