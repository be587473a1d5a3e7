// SPDX-License-Identifier: MIT
#include "app/ButtonsDialog.h"

#include "app/Unit1.h"
#include "pad/ButtonMapper.h"
#include "pad/KeyNames.h"
#include "widgets/TShape.h"

#include <QEvent>

namespace {

// Keys that cannot be typed into the capture field as easily, or at all.
const char* const kListed[] = {
    "none",  "Up",        "Down",    "Left",     "Right",   "Return",  "space",     "Escape",
    "Tab",   "BackSpace", "Delete",  "Insert",   "Home",    "End",     "Prior",     "Next",
    "F1",    "F2",        "F3",      "F4",       "F5",      "F6",      "F7",        "F8",
    "F9",    "F10",       "F11",     "F12",      "Shift_L", "Shift_R", "Control_L", "Control_R",
    "Alt_L", "Alt_R",     "Super_L", "KP_Enter", "Menu",    "Pause",
};

} // namespace

ButtonsDialog::ButtonsDialog(const ButtonMapping& mapping, const ButtonMapper& mapper, TForm1& form)
    : QDialog(&form), original_(mapping), form_(form)
{
    setupUi(this);
    rows = {{{captureA, choiceA, turboA, labelA},
             {captureB, choiceB, turboB, labelB},
             {captureSelect, choiceSelect, turboSelect, labelSelect},
             {captureStart, choiceStart, turboStart, labelStart},
             {captureUp, choiceUp, turboUp, labelUp},
             {captureDown, choiceDown, turboDown, labelDown},
             {captureLeft, choiceLeft, turboLeft, labelLeft},
             {captureRight, choiceRight, turboRight, labelRight}}};
    // The picture repaints a shape exactly when its button changes, so its paint says
    // when to look again; samples keep being applied while the dialog is open.
    for (const ButtonRow& row : kButtonMap)
        form.indicator(row.indicator)->installEventFilter(this);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        row.choice->addItem(QStringLiteral("(the key pressed)"));
        for (const char* name : kListed)
            row.choice->addItem(QString::fromLatin1(name));
        row.capture->fromPad = [&mapper](std::uint32_t keysym) { return mapper.padSends(keysym); };
        const ButtonOutput& output = mapping.buttons[i];
        ButtonOutput plain = output;
        plain.turboHz = 0;
        const QString text = QString::fromStdString(formatButtonOutput(plain));
        const int listed = row.choice->findText(text);
        if (listed > 0)
            row.choice->setCurrentIndex(listed);
        else
            row.capture->setText(text);
        row.turbo->setValue(output.turboHz);
        // Whichever was set last is the row's key, and the other one then shows
        // nothing, so that the field and the list never disagree on what applies.
        connect(row.capture, &KeyCaptureEdit::keyCaptured, row.choice,
                [choice = row.choice] { choice->setCurrentIndex(0); });
        connect(row.choice, &QComboBox::currentIndexChanged, row.capture,
                [capture = row.capture](int index) {
                    if (index > 0)
                        capture->clear();
                });
    }
}

bool ButtonsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        showPad();
    return QDialog::eventFilter(watched, event);
}

bool ButtonsDialog::rowHighlighted(std::size_t row) const
{
    return rows[row].label->font().bold();
}

void ButtonsDialog::showPad()
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool pressed =
            form_.indicator(kButtonMap[i].indicator)->brushColor() == kPressedColor;
        QLabel* label = rows[i].label;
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

std::optional<ButtonMapping> ButtonsDialog::mapping(QString& error) const
{
    ButtonMapping result = original_;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        QString text =
            row.choice->currentIndex() > 0 ? row.choice->currentText() : row.capture->text();
        if (row.turbo->value() > 0 && text != QLatin1String("none") &&
            !text.startsWith(QLatin1String("pad:")))
            text += QStringLiteral("@%1").arg(row.turbo->value());
        std::string why;
        const std::optional<ButtonOutput> output = parseButtonOutput(text.toStdString(), why);
        if (!output) {
            error = QStringLiteral("%1: %2").arg(QString::fromLatin1(kButtonMap[i].button),
                                                 QString::fromStdString(why));
            return std::nullopt;
        }
        result.buttons[i] = *output;
    }
    return result;
}
