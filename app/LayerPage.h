// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"
// moc need not read the form; whether uic has written it yet when moc runs
// would otherwise change what moc writes, and so the build's bytes.
#ifndef Q_MOC_RUN
#include "ui_LayerPage.h"
#endif

#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

// The eight buttons' words in one layer, or in none (the base words): per row a word,
// and a second one for a hold, which makes the button tap-or-hold.
class LayerPage : public QWidget, public Ui::LayerPage
{
    Q_OBJECT

public:
    static constexpr std::size_t kBase = kButtonMap.size();

    explicit LayerPage(QWidget* parent = nullptr);

    // layer: the layer button whose words these are, or kBase. In a layer, a row can
    // say "(as in Base)", and the layer button's own row is not there to set.
    void setUp(std::size_t layer, const std::function<bool(std::uint32_t keysym)>& fromPad);
    std::size_t layer() const { return layer_; }
    // What the page shows of mapping: the base words or those of its layer.
    void showMapping(const ButtonMapping& mapping);
    // The page's words as a map's entries, BUTTON=WORD or LAYER+BUTTON=WORD, so that
    // the dialog's map is exactly what the grammar reads, refusals included.
    void addWords(QStringList& entries) const;

    struct Row
    {
        QLabel* label;
        OutputEdit* tap;
        QCheckBox* holdOn;
        OutputEdit* hold;
    };
    std::array<Row, kButtonMap.size()> rows;

private:
    QString rowName(std::size_t row) const;
    void holdOnlyWithAWord(const Row& row);

    std::size_t layer_ = kBase;
};
