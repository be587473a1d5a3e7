// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"
#include "ui_ButtonsDialog.h"

#include <QDialog>
#include <array>
#include <optional>

class ButtonMapper;
class TForm1;

// What each button sends, row by row: a key pressed in the capture field or one from
// the list (the keys that type nothing, and "none"), and turbo.
class ButtonsDialog : public QDialog, public Ui::ButtonsDialog
{
    Q_OBJECT

public:
    // form: its pad picture tells which rows to highlight while the pad is pressed.
    ButtonsDialog(const ButtonMapping& mapping, const ButtonMapper& mapper, TForm1& form);

    // The map the rows say; nothing, with error naming the row, when one is not a map.
    std::optional<ButtonMapping> mapping(QString& error) const;

    struct Row
    {
        KeyCaptureEdit* capture;
        QComboBox* choice;
        TurboSpinBox* turbo;
        QLabel* label;
    };
    std::array<Row, kButtonMap.size()> rows;

    bool rowHighlighted(std::size_t row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPad();

    ButtonMapping original_;
    TForm1& form_;
};
