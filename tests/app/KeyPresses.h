// SPDX-License-Identifier: MIT
#pragma once

#include "pad/KeyNames.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <cstdint>

// A key as the X platform delivers it: the keysym rides along as the native key.
inline void pressOnKeyboard(QWidget* field, const char* keyName,
                            Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                            std::uint32_t keysym = 0)
{
    const std::uint32_t named = keysymFromWord(keyName);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, modifiers, usPosition(named) + 8u,
                    keysym ? keysym : named, 0);
    QApplication::sendEvent(field, &press);
}
