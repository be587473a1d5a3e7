// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"
// moc need not read the form; whether uic has written it yet when moc runs
// would otherwise change what moc writes, and so the build's bytes.
#ifndef Q_MOC_RUN
#include "ui_OutputEdit.h"
#endif

#include <QWidget>
#include <cstdint>
#include <functional>

// One output: a key pressed in the capture field or a word from the list (the keys
// that type nothing, the pointer and gamepad words, and "none"), and turbo for keys.
class OutputEdit : public QWidget, public Ui::OutputEdit
{
    Q_OBJECT

public:
    explicit OutputEdit(QWidget* parent = nullptr);

    // name: what a screen reader says before each field's own words. offerBase: the
    // list begins with "(as in Base)", a layer's word for a button it leaves alone.
    void setUp(const QString& name, bool offerBase,
               std::function<bool(std::uint32_t keysym)> fromPad);
    void showOutput(const ButtonOutput& output);
    void showBase();
    bool isBase() const;
    // The text a map reads for what the fields say.
    QString word() const;

signals:
    void changed();

private:
    bool listed() const;
    void turboOnlyForKeys();

    int baseIndex_ = -1;
};
