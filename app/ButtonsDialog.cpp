// SPDX-License-Identifier: MIT
#include "app/ButtonsDialog.h"

#include "app/LayerPage.h"
#include "app/Unit1.h"
#include "pad/ButtonMapper.h"
#include "pad/MapGrammar.h"
#include "widgets/TShape.h"

#include <QEvent>
#include <QStringList>

// fromPad_ holds a reference to mapper, so the mapper must outlive the dialog and every LayerPage
// that is handed fromPad_.
ButtonsDialog::ButtonsDialog(const ButtonMapping& mapping, const ButtonMapper& mapper, TForm1& form)
    : QDialog(&form), fromPad_([&mapper](std::uint32_t keysym) { return mapper.padSends(keysym); }),
      form_(form)
{
    setupUi(this);
    // The picture repaints a shape exactly when its button changes, so its paint says
    // when to look again; samples keep being applied while the dialog is open.
    for (const ButtonRow& row : kButtonMap)
        form.indicator(row.indicator)->installEventFilter(this);
    // The base page is tab 0, from the form; layerPage and addLayerPage count layer tabs from 1
    // on.
    basePage->setUp(LayerPage::kBase, fromPad_);
    basePage->showMapping(mapping);
    // Only buttons that begin a layer in the mapping get a tab, in button order, since
    // addLayerPage sorts them.
    for (std::size_t layer = 0; layer < kButtonMap.size(); ++layer) {
        if (mapping.beginsLayer(layer))
            addLayerPage(layer)->showMapping(mapping);
    }
    pages->setCurrentWidget(basePage);
    // Each range is set before its value; set the other way round, the value would be clamped to
    // the spin box's default range.
    holdMs->setRange(kMinHoldMs, kMaxHoldMs);
    holdMs->setValue(mapping.holdMs);
    pointerStart->setRange(1, kMaxPointerSpeed);
    pointerStart->setValue(mapping.pointer.start);
    pointerTop->setRange(1, kMaxPointerSpeed);
    pointerTop->setValue(mapping.pointer.top);
    pointerRampMs->setRange(0, kMaxPointerRampMs);
    pointerRampMs->setValue(mapping.pointer.rampMs);
    connect(addLayer, &QPushButton::clicked, this, [this] {
        // The combo's data is the button index as a uint; an empty combo gives an invalid
        // QVariant, and nothing is added.
        const QVariant button = layerChoice->currentData();
        if (button.isValid())
            pages->setCurrentWidget(addLayerPage(button.toUInt()));
    });
    connect(removeLayer, &QPushButton::clicked, this, [this] {
        // The button is disabled while the base tab is current; offerLayers sees to that on every
        // tab change.
        if (auto* page = qobject_cast<LayerPage*>(pages->currentWidget()))
            removeLayerPage(page->layer());
    });
    connect(pages, &QTabWidget::currentChanged, this, &ButtonsDialog::offerLayers);
    offerLayers();
}

LayerPage* ButtonsDialog::layerPage(std::size_t button) const
{
    // Starts at tab 1 to skip the base page and returns the first tab whose layer is the button.
    for (int tab = 1; tab < pages->count(); ++tab) {
        auto* page = static_cast<LayerPage*>(pages->widget(tab));
        if (page->layer() == button)
            return page;
    }
    return nullptr;
}

LayerPage* ButtonsDialog::addLayerPage(std::size_t button)
{
    if (LayerPage* page = layerPage(button))
        return page;
    // Tabs stand in the buttons' order, whatever order they were added in.
    int tab = 1;
    // Example: with tabs for buttons 1 and 4, adding button 2 stops at tab 2, just before button
    // 4's tab.
    while (tab < pages->count() && static_cast<LayerPage*>(pages->widget(tab))->layer() < button)
        ++tab;
    auto* page = new LayerPage(pages);
    page->setUp(button, fromPad_);
    for (const LayerPage::Row& row : page->rows)
        row.tap->showBase();
    pages->insertTab(tab, page,
                     QStringLiteral("%1 held").arg(QString::fromLatin1(kButtonMap[button].button)));
    // The combo must drop the button that has just been given a tab.
    offerLayers();
    return page;
}

void ButtonsDialog::removeLayerPage(std::size_t button)
{
    if (LayerPage* page = layerPage(button)) {
        pages->removeTab(pages->indexOf(page));
        // removeTab only takes the page out of the tab widget; the delete is what frees it.
        delete page;
    }
    offerLayers();
}

void ButtonsDialog::offerLayers()
{
    layerChoice->clear();
    for (std::size_t button = 0; button < kButtonMap.size(); ++button) {
        if (!layerPage(button))
            layerChoice->addItem(QString::fromLatin1(kButtonMap[button].button),
                                 QVariant::fromValue(static_cast<uint>(button)));
    }
    addLayer->setEnabled(layerChoice->count() > 0);
    removeLayer->setEnabled(pages->currentWidget() != basePage);
}

bool ButtonsDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Every paint of a watched indicator rereads them all; the event still goes on, so the shape
    // is painted.
    if (event->type() == QEvent::Paint)
        showPad();
    return QDialog::eventFilter(watched, event);
}

bool ButtonsDialog::rowHighlighted(std::size_t row) const
{
    // The base page's label stands for the row, since showPad sets the label of every tab alike.
    return basePage->rows[row].label->font().bold();
}

void ButtonsDialog::showPad()
{
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        // A shape counts as pressed only when its brush is exactly kPressedColor.
        const bool pressed =
            form_.indicator(kButtonMap[i].indicator)->brushColor() == kPressedColor;
        for (int tab = 0; tab < pages->count(); ++tab) {
            QLabel* label = static_cast<LayerPage*>(pages->widget(tab))->rows[i].label;
            // Labels already in the right state are left alone, so repeated paints change no
            // fonts.
            if (label->font().bold() == pressed)
                continue;
            QFont font = label->font();
            font.setBold(pressed);
            label->setFont(font);
            label->setBackgroundRole(pressed ? QPalette::Highlight : QPalette::Window);
            label->setForegroundRole(pressed ? QPalette::HighlightedText : QPalette::WindowText);
            label->setAutoFillBackground(pressed);
        }
    }
}

std::optional<ButtonMapping> ButtonsDialog::mapping(QString& error) const
{
    QStringList entries;
    for (int tab = 0; tab < pages->count(); ++tab)
        static_cast<LayerPage*>(pages->widget(tab))->addWords(entries);
    ButtonMapping result;
    result.holdMs = holdMs->value();
    result.pointer = {pointerStart->value(), pointerTop->value(), pointerRampMs->value()};
    // Checked before the words are parsed, so this error is the one reported when both are wrong.
    if (result.pointer.top < result.pointer.start) {
        // As a profile says it of its pointer speeds.
        error = QStringLiteral("the top speed is below the start speed");
        return std::nullopt;
    }
    std::string why;
    if (!parseMapText(entries.join(QLatin1Char(',')).toStdString(), result, why)) {
        error = QString::fromStdString(why);
        return std::nullopt;
    }
    return result;
}
