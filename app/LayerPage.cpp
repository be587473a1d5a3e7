// SPDX-License-Identifier: MIT
#include "app/LayerPage.h"

#include <QStringList>

LayerPage::LayerPage(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    // Row i must stand for kButtonMap[i]: rowName takes the button's name from that index, and
    // setUp and addWords compare i with the layer index.
    rows = {{{labelA, tapA, holdOnA, holdA},
             {labelB, tapB, holdOnB, holdB},
             {labelSelect, tapSelect, holdOnSelect, holdSelect},
             {labelStart, tapStart, holdOnStart, holdStart},
             {labelUp, tapUp, holdOnUp, holdUp},
             {labelDown, tapDown, holdOnDown, holdDown},
             {labelLeft, tapLeft, holdOnLeft, holdLeft},
             {labelRight, tapRight, holdOnRight, holdRight}}};
    for (const Row& row : rows) {
        // &row points into the member array rows, which lives as long as the page and so as long
        // as this connection.
        connect(row.tap, &OutputEdit::changed, this, [this, &row] { holdOnlyWithAWord(row); });
        connect(row.holdOn, &QCheckBox::toggled, row.hold, &QWidget::setEnabled);
    }
}

QString LayerPage::rowName(std::size_t row) const
{
    const QString button = QString::fromLatin1(kButtonMap[row].button);
    // The base page names a row by its button alone; a layer page puts the layer button first, so
    // row i in layer L reads "<button L>+<button i>".
    return layer_ == kBase ? button
                           : QStringLiteral("%1+%2").arg(
                                 QString::fromLatin1(kButtonMap[layer_].button), button);
}

void LayerPage::setUp(std::size_t layer, const std::function<bool(std::uint32_t keysym)>& fromPad)
{
    layer_ = layer;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const QString name = rowName(i);
        // Only a tap field inside a layer may show "(as in Base)"; a hold field never does.
        row.tap->setUp(name, layer != kBase, fromPad);
        row.hold->setUp(name + QStringLiteral(" held"), false, fromPad);
        row.holdOn->setAccessibleName(name + QStringLiteral(": a second word when held"));
        // This is never true on the base page, since kBase equals the number of rows and so
        // matches no row index.
        if (i == layer) {
            // A chord of a button with itself is no chord.
            row.tap->setEnabled(false);
            row.holdOn->setEnabled(false);
            row.tap->capture->setPlaceholderText(QStringLiteral("the layer button"));
        }
    }
}

void LayerPage::showMapping(const ButtonMapping& mapping)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const bool base = layer_ == kBase;
        // A button the layer does not name falls back to its base word, and then it has no hold of
        // its own.
        if (!base && !mapping.layers[layer_].named[i]) {
            row.tap->showBase();
            row.holdOn->setChecked(false);
            continue;
        }
        const ButtonOutput& hold = base ? mapping.holds[i] : mapping.layers[layer_].holds[i];
        row.tap->showOutput(base ? mapping.buttons[i] : mapping.layers[layer_].buttons[i]);
        // The hold box is ticked only for a keys hold; any other hold kind leaves the hold field
        // as it was.
        row.holdOn->setChecked(hold.kind == OutputKind::keys);
        if (hold.kind == OutputKind::keys)
            row.hold->showOutput(hold);
    }
}

void LayerPage::holdOnlyWithAWord(const Row& row)
{
    // A hold needs a tap word to pair with, so a row showing the base word cannot turn one on.
    row.holdOn->setEnabled(!row.tap->isBase());
    if (row.tap->isBase())
        row.holdOn->setChecked(false);
}

void LayerPage::addWords(QStringList& entries) const
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // Rows that are skipped write no entry, so in a layer they keep their base words. A ticked
        // hold writes NAME=TAP/HOLD.
        if (i == layer_ || row.tap->isBase())
            continue;
        QString word = row.tap->word();
        if (row.holdOn->isChecked())
            word += QLatin1Char('/') + row.hold->word();
        entries << rowName(i) + QLatin1Char('=') + word;
    }
}
