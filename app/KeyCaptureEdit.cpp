// SPDX-License-Identifier: MIT
#include "app/KeyCaptureEdit.h"

#include "pad/KeyNames.h"

#include <QKeyEvent>
#include <QStringList>

namespace {

// Held modifiers, by the names and in the order a map word presses them. A modifier
// key pressed on its own is the key, not a modifier of itself.
struct HeldModifier
{
    Qt::KeyboardModifier modifier;
    const char* name;
    std::uint32_t left, right; // the modifier's own keysyms
};
constexpr HeldModifier kHeldModifiers[] = {
    {Qt::ControlModifier, "Control_L", 0xffe3, 0xffe4},
    {Qt::ShiftModifier, "Shift_L", 0xffe1, 0xffe2},
    {Qt::AltModifier, "Alt_L", 0xffe9, 0xffea},
    {Qt::MetaModifier, "Super_L", 0xffeb, 0xffec},
};

} // namespace

KeyCaptureEdit::KeyCaptureEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
}

void KeyCaptureEdit::keyPressEvent(QKeyEvent* event)
{
    // On X the native virtual key is the keysym itself, the name a map uses. Shift
    // makes a letter's keysym its capital, which a map spells as Shift_L and the letter.
    auto keysym = static_cast<std::uint32_t>(event->nativeVirtualKey());
    if (keysym >= 'A' && keysym <= 'Z')
        keysym += 'a' - 'A';
    const std::string name = keysymName(keysym);
    // Tab and Shift+Tab still move between the fields.
    if (name.empty() || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (fromPad && fromPad(keysym)) {
        event->accept();
        return;
    }
    // The whole combination, so that the field shows exactly what the button will send.
    QStringList names;
    for (const HeldModifier& held : kHeldModifiers) {
        if ((event->modifiers() & held.modifier) && keysym != held.left && keysym != held.right)
            names << QString::fromLatin1(held.name);
    }
    names << QString::fromStdString(name);
    setText(names.join(QLatin1Char('+')));
    event->accept();
    emit keyCaptured();
}
