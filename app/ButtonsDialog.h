// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"
// moc need not read the form; whether uic has written it yet when moc runs
// would otherwise change what moc writes, and so the build's bytes.
#ifndef Q_MOC_RUN
#include "ui_ButtonsDialog.h"
#endif

#include <QDialog>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class ButtonMapper;
class TForm1;

// What each button sends: a tab of base words, one per layer button, with a word and
// an optional hold word per row, and the hold time and pointer speeds.
class ButtonsDialog : public QDialog, public Ui::ButtonsDialog
{
    Q_OBJECT

public:
    // form: its pad picture tells which rows to highlight while the pad is pressed.
    ButtonsDialog(const ButtonMapping& mapping, const ButtonMapper& mapper, TForm1& form);

    // The map the dialog says; nothing, with error naming the row, when it is not one.
    std::optional<ButtonMapping> mapping(QString& error) const;

    // The tab of the layer that button begins, or null.
    LayerPage* layerPage(std::size_t button) const;
    // A new tab for the layer of a button that has none, every row "(as in Base)".
    LayerPage* addLayerPage(std::size_t button);
    void removeLayerPage(std::size_t button);

    bool rowHighlighted(std::size_t row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPad();
    void offerLayers();

    std::function<bool(std::uint32_t)> fromPad_;
    TForm1& form_;
};
