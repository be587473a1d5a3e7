// SPDX-License-Identifier: MIT
#include "app/OutputEdit.h"

#include "pad/PointerWords.h"

#include <string>

namespace {

// Keys that cannot be typed into the capture field as easily, or at all.
const char* const kListed[] = {
    "none",  "Up",        "Down",    "Left",     "Right",   "Return",  "space",     "Escape",
    "Tab",   "BackSpace", "Delete",  "Insert",   "Home",    "End",     "Prior",     "Next",
    "F1",    "F2",        "F3",      "F4",       "F5",      "F6",      "F7",        "F8",
    "F9",    "F10",       "F11",     "F12",      "Shift_L", "Shift_R", "Control_L", "Control_R",
    "Alt_L", "Alt_R",     "Super_L", "KP_Enter", "Menu",    "Pause",
};

// The first entry setUp adds, "(the key pressed)": choosing it means the capture field holds the
// output.
constexpr int kPressedIndex = 0;

// True only when the word parses and its kind is keys. A word that fails to parse counts as no key
// word, and the reason is dropped.
bool isKeyWord(const QString& word)
{
    std::string why;
    const std::optional<ButtonOutput> output = parseButtonOutput(word.toStdString(), why);
    return output && output->kind == OutputKind::keys;
}

} // namespace

OutputEdit::OutputEdit(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    // Whichever was set last is the output, and the other one then shows nothing, so
    // that the field and the list never disagree on what applies.
    connect(capture, &KeyCaptureEdit::keyCaptured, this, [this] {
        choice->setCurrentIndex(kPressedIndex);
        emit changed();
    });
    connect(choice, &QComboBox::currentIndexChanged, this, [this] {
        if (listed() || isBase())
            capture->clear();
        turboOnlyForKeys();
        emit changed();
    });
}

// The list is rebuilt in a fixed order: the key pressed at 0, "(as in Base)" at 1 when offered,
// then kListed, the pointer words and eight gamepad controls. For example, with offerBase, "none"
// lands at 2.
void OutputEdit::setUp(const QString& name, bool offerBase,
                       std::function<bool(std::uint32_t keysym)> fromPad)
{
    capture->setAccessibleName(name + QStringLiteral(": press a key"));
    choice->setAccessibleName(name + QStringLiteral(": choose a key"));
    turbo->setAccessibleName(name + QStringLiteral(": turbo presses a second, 0 for none"));
    capture->fromPad = std::move(fromPad);
    // Rebuilding must not fire the index handler, which would clear the capture field and emit
    // changed.
    const QSignalBlocker quiet(choice);
    choice->clear();
    choice->addItem(QStringLiteral("(the key pressed)"));
    if (offerBase) {
        baseIndex_ = choice->count();
        choice->addItem(QStringLiteral("(as in Base)"));
    }
    for (const char* word : kListed)
        choice->addItem(QString::fromLatin1(word));
    for (const QString& word : QString::fromLatin1(kPointerWordList).split(QLatin1Char(' ')))
        choice->addItem(word);
    for (int control = 0; control < 8; ++control)
        choice->addItem(
            QString::fromStdString(gamepadControlName(static_cast<GamepadControl>(control))));
}

void OutputEdit::showOutput(const ButtonOutput& output)
{
    // Turbo is dropped so the text can match a list entry: "Up@5" is looked up as "Up".
    ButtonOutput plain = output;
    plain.turboHz = 0;
    const QString text = QString::fromStdString(formatButtonOutput(plain));
    const int found = choice->findText(text);
    // Not found (-1), the pressed entry, or the base entry all fall back to the capture field
    // holding the text.
    if (found > kPressedIndex && found != baseIndex_) {
        choice->setCurrentIndex(found);
    } else {
        choice->setCurrentIndex(kPressedIndex);
        capture->setText(text);
    }
    // The rate is set before turboOnlyForKeys, which zeroes it again when the output is not keys.
    turbo->setValue(output.turboHz);
    turboOnlyForKeys();
}

void OutputEdit::showBase()
{
    choice->setCurrentIndex(baseIndex_);
    turboOnlyForKeys();
}

bool OutputEdit::isBase() const
{
    // A baseIndex_ of -1 means no base entry was offered, so the answer is false.
    return baseIndex_ >= 0 && choice->currentIndex() == baseIndex_;
}

bool OutputEdit::listed() const
{
    return choice->currentIndex() > kPressedIndex && !isBase();
}

QString OutputEdit::word() const
{
    // For example, "space" with turbo 10 gives "space@10"; a disabled or zero turbo adds nothing.
    QString text = listed() ? choice->currentText() : capture->text();
    if (turbo->isEnabledTo(this) && turbo->value() > 0)
        text += QStringLiteral("@%1").arg(turbo->value());
    return text;
}

void OutputEdit::turboOnlyForKeys()
{
    // A rate on none, the pointer or the gamepad is no word at all.
    const bool keys = listed() ? isKeyWord(choice->currentText()) : !isBase();
    turbo->setEnabled(keys);
    if (!keys)
        turbo->setValue(0);
}
