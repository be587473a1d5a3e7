// SPDX-License-Identifier: MIT
#include "app/KeyCaptureEdit.h"

#include "pad/KeyNames.h"

#include <QKeyEvent>

KeyCaptureEdit::KeyCaptureEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
}

void KeyCaptureEdit::keyPressEvent(QKeyEvent* event)
{
    // On X the native virtual key is the keysym itself, the name a map uses.
    const auto keysym = static_cast<std::uint32_t>(event->nativeVirtualKey());
    const KeyName* key = findKeysym(keysym);
    // Tab and Shift+Tab still move between the fields.
    if (!key || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (fromPad && fromPad(keysym)) {
        event->accept();
        return;
    }
    setText(QString::fromLatin1(key->name));
    event->accept();
    emit keyCaptured();
}
