// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>
#include <cstdint>
#include <functional>

// A field that takes the next key pressed on the keyboard and shows its X name, after
// the names of the modifiers held with it, as a map word spells a combination. Keys
// the pad itself is sending at that moment are not taken: samples keep arriving while
// the dialog is open, and the pad's keys reach the focused field too.
class KeyCaptureEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit KeyCaptureEdit(QWidget* parent = nullptr);

    // True for a keysym the pad holds down now.
    std::function<bool(std::uint32_t keysym)> fromPad;

signals:
    void keyCaptured();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
