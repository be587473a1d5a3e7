// SPDX-License-Identifier: MIT
#include "KeyPresses.h"
#include "app/OutputEdit.h"
#include "fixtures/pad/MapText.h"
#include "fixtures/pad/RecordingKeyboard.h"
#include "pad/ButtonMapper.h"
#include "pad/IndicatorPanel.h"
#include "pad/KeyNames.h"
#include "support/StrictWarnings.h"

#include <QDialog>
#include <QKeyEvent>
#include <QtTest>

namespace {

struct NoPicture final : IndicatorPanel
{
    void setIndicatorColor(Indicator, TColor) override {}
};

} // namespace

// One output's fields: the key pressed, the list, turbo.
class OutputEditTest : public QObject
{
    Q_OBJECT

    RecordingKeyboard keys_;

    void setUp(OutputEdit& edit, const char* word)
    {
        edit.setUp(QStringLiteral("A"), false,
                   [this](std::uint32_t keysym) { return keys_.mapper.padSends(keysym); });
        edit.showOutput(mapOf(qPrintable(QStringLiteral("A=%1").arg(word))).buttons[0]);
    }

private slots:
    void init() { failOnUnexpectedWarnings(); }

    // What the field shows is what the button sends: a key pressed with modifiers is
    // taken as the whole combination, in the map's own words.
    void aKeyWithModifiersIsTheCombination_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<uint>("keysym"); // as the platform gives it; 0: the key's own
        QTest::addColumn<QString>("shown");
        QTest::newRow("Ctrl+Shift+Escape")
            << "Escape" << int(Qt::ControlModifier | Qt::ShiftModifier) << 0u
            << "Control_L+Shift_L+Escape";
        QTest::newRow("Alt+F4") << "F4" << int(Qt::AltModifier) << 0u << "Alt_L+F4";
        QTest::newRow("Shift and a letter, which X gives as its capital")
            << "a" << int(Qt::ShiftModifier) << 0x41u << "Shift_L+a";
        QTest::newRow("Super+Return")
            << "Return" << int(Qt::MetaModifier) << 0u << "Super_L+Return";
        QTest::newRow("a modifier alone is itself")
            << "Control_L" << int(Qt::ControlModifier) << 0u << "Control_L";
        QTest::newRow("a modifier held with another")
            << "Shift_L" << int(Qt::ControlModifier | Qt::ShiftModifier) << 0u
            << "Control_L+Shift_L";
    }
    void aKeyWithModifiersIsTheCombination()
    {
        QFETCH(QString, key);
        QFETCH(int, modifiers);
        QFETCH(uint, keysym);
        QFETCH(QString, shown);
        OutputEdit edit;
        setUp(edit, "Tab");
        pressOnKeyboard(edit.capture, qPrintable(key), Qt::KeyboardModifiers(modifiers), keysym);
        QCOMPARE(edit.capture->text(), shown);
        QCOMPARE(edit.choice->currentIndex(), 0);
        QCOMPARE(edit.word(), shown);
    }

    void theFieldAndTheListNeverDisagree()
    {
        OutputEdit edit;
        setUp(edit, "x");
        QCOMPARE(edit.capture->text(), QStringLiteral("x"));
        edit.choice->setCurrentText(QStringLiteral("Escape"));
        // The list's key applies, and the field no longer shows another.
        QCOMPARE(edit.capture->text(), QString());
        QCOMPARE(edit.word(), QStringLiteral("Escape"));
        pressOnKeyboard(edit.capture, "Return", Qt::ControlModifier);
        QCOMPARE(edit.choice->currentIndex(), 0);
        QCOMPARE(edit.word(), QStringLiteral("Control_L+Return"));
    }

    void turboTakesOnlyOneToThirty_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("refused"); // what the field says it refused, if anything
        QTest::newRow("1") << "1" << 1 << "";
        QTest::newRow("30") << "30" << 30 << "";
        QTest::newRow("31 is refused at its last digit") << "31" << 3 << "31";
        QTest::newRow("1.5 is refused at the point") << "1.5" << 15 << "1.";
        QTest::newRow("a minus sign is refused") << "-2" << 2 << "-";
        QTest::newRow("a letter is refused") << "x" << 0 << "x";
    }
    void turboTakesOnlyOneToThirty()
    {
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(QString, refused);
        // In a window of its own, as in the dialog.
        QDialog window;
        OutputEdit edit(&window);
        setUp(edit, "a");
        TurboSpinBox* turbo = edit.turbo;
        window.show();
        turbo->setFocus();
        turbo->selectAll();
        // The offscreen platform's word on the tool tip that shows the refusal.
        if (!refused.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
        QTest::keyClicks(turbo, typed);
        QCOMPARE(turbo->value(), value);
        QCOMPARE(turbo->refusal(),
                 refused.isEmpty()
                     ? QString()
                     : QStringLiteral("Turbo takes a whole number of presses a second, 1 to 30; "
                                      "\"%1\" is not one")
                           .arg(refused));
        // The word holds what the field shows, never another rate.
        QCOMPARE(edit.word(), value ? QStringLiteral("a@%1").arg(value) : QStringLiteral("a"));
    }

    void thePadsOwnKeysAreNotTaken()
    {
        NoPicture picture;
        // The pad holds x down; its key-down reaches the focused field like a typed one.
        keys_.mapper.setMapping(mapOf("A=x"));
        keys_.mapper.applySample(0xFE, picture);
        OutputEdit edit;
        setUp(edit, "s");
        pressOnKeyboard(edit.capture, "x");
        QCOMPARE(edit.capture->text(), QStringLiteral("s"));
        pressOnKeyboard(edit.capture, "Return");
        QCOMPARE(edit.capture->text(), QStringLiteral("Return"));
        // Released first: a press held across a change of map keeps its key.
        keys_.mapper.applySample(0xFF, picture);
        keys_.mapper.setMapping(ButtonMapping::defaults(PadOutput::keys));
    }
};

QTEST_MAIN(OutputEditTest)
#include "tst_OutputEdit.moc"
