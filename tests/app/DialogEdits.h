// SPDX-License-Identifier: MIT
#pragma once

#include "KeyPresses.h"
#include "app/ButtonsDialog.h"
#include "app/LayerPage.h"
#include "app/OutputEdit.h"
#include "pad/KeyNames.h"
#include "pad/MapGrammar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStringList>
#include <string>

// The Buttons dialog's tests' way of editing it as a user does.
namespace {

// One edit as a user makes it: PAGE:BUTTON:FIELD:VALUE (PAGE base or a layer button;
// FIELD capture, list, turbo, hold on|off, holdcapture, holdlist, holdturbo), add:BUTTON
// and remove:BUTTON through the dialog's own buttons, times:holdMs|start|top|ramp:N.
bool applyEdit(ButtonsDialog& dialog, const QString& edit)
{
    const QStringList parts = edit.split(':');
    if (parts[0] == "add") {
        dialog.layerChoice->setCurrentText(parts[1]);
        dialog.addLayer->click();
        return dialog.layerPage(*findButton(parts[1].toStdString())) != nullptr;
    }
    if (parts[0] == "remove") {
        LayerPage* page = dialog.layerPage(*findButton(parts[1].toStdString()));
        if (!page)
            return false;
        const std::size_t layer = page->layer();
        dialog.pages->setCurrentWidget(page);
        dialog.removeLayer->click(); // the page is gone after it
        return dialog.layerPage(layer) == nullptr;
    }
    if (parts[0] == "times") {
        QSpinBox* box = parts[1] == "holdMs"  ? dialog.holdMs
                        : parts[1] == "start" ? dialog.pointerStart
                        : parts[1] == "top"   ? dialog.pointerTop
                                              : dialog.pointerRampMs;
        box->setValue(parts[2].toInt());
        return box->value() == parts[2].toInt();
    }
    LayerPage* page = parts[0] == "base" ? dialog.basePage
                                         : dialog.layerPage(*findButton(parts[0].toStdString()));
    if (!page)
        return false;
    const LayerPage::Row& row = page->rows[*findButton(parts[1].toStdString())];
    const QString field = parts[2];
    const QString value = parts.mid(3).join(':');
    OutputEdit* output = field.startsWith("hold") && field != "hold" ? row.hold : row.tap;
    if (field == "hold")
        row.holdOn->setChecked(value == "on");
    else if (field.endsWith("capture") && value.startsWith("Control_L+"))
        pressOnKeyboard(output->capture, qPrintable(value.mid(10)), Qt::ControlModifier);
    else if (field.endsWith("capture"))
        pressOnKeyboard(output->capture, qPrintable(value));
    else if (field.endsWith("list"))
        output->choice->setCurrentText(value);
    else
        output->turbo->setValue(value.toInt());
    // A word the list lacks leaves the list as it was, which is no edit.
    return !field.endsWith("list") || output->choice->currentText() == value;
}

std::string grammarError(const char* words)
{
    ButtonMapping mapping = ButtonMapping::defaults(PadOutput::keys);
    std::string error;
    parseMapText(words, mapping, error);
    return error;
}

} // namespace
