// SPDX-License-Identifier: MIT
#include "app/ButtonsDialog.h"
#include "app/MappingControl.h"
#include "app/ProfileMenu.h"
#include "app/TurboSpinBox.h"
#include "app/Unit1.h"
#include "fixtures/pad/MapText.h"
#include "fixtures/pad/RecordingKeyboard.h"
#include "fixtures/serial/FakeSerialDevice.h"
#include "pad/ButtonMapper.h"
#include "pad/IndicatorPanel.h"
#include "pad/KeyNames.h"
#include "pad/SampleHandler.h"
#include "support/StrictWarnings.h"
#include "widgets/TShape.h"

#include <QKeyEvent>
#include <QtTest>

namespace {

// A key as the X platform delivers it: the keysym rides along as the native key.
void pressOnKeyboard(QWidget* field, const char* keyName,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier, std::uint32_t keysym = 0)
{
    // keysymFromWord turns the key's name into a keysym, and that keysym always picks the scan
    // code; a nonzero keysym overrides only the native virtual key, as in the Shift+a row where
    // the platform reports the capital while the key stays the same.
    const std::uint32_t named = keysymFromWord(keyName);
    // The Qt key is Key_unknown, so the dialog has only the native values to name the key: the
    // scan code usPosition(named) plus 8, and the keysym.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, modifiers, usPosition(named) + 8u,
                    keysym ? keysym : named, 0);
    // sendEvent delivers at once, so the field's text is already updated when this returns and the
    // caller can check it without running the event loop.
    QApplication::sendEvent(field, &press);
}

// Swallows every colour change, so the mapper's applySample can run in a test with no indicator
// window to paint.
struct NoPicture final : IndicatorPanel
{
    void setIndicatorColor(Indicator, TColor) override {}
};

} // namespace

// keys_ is shared by every test in the run, while form_ is rebuilt for each one; a test that
// changes keys_.mapper must put it back.
class ButtonsDialogTest : public QObject
{
    Q_OBJECT

    RecordingKeyboard keys_;
    // Held by pointer so init can build a fresh main form per test and cleanup can destroy it
    // before the next.
    std::unique_ptr<TForm1> form_;

private slots:
    // Any warning not declared with ignoreMessage fails the test; the form gets the shared
    // recording mapper and a FakeSerialDevice in place of a port.
    void init()
    {
        failOnUnexpectedWarnings();
        form_ = std::make_unique<TForm1>(keys_.mapper, std::make_unique<FakeSerialDevice>());
    }
    // Destroys the form so no window or connection carries over to the next test.
    void cleanup() { form_.reset(); }

    // expected is describe's text: one word per row in the order A B Select Start Up Down Left
    // Right, with @N for a turbo rate; rows left alone keep the start map's key or the default.
    void rowsGiveTheMap_data()
    {
        QTest::addColumn<QString>("start");
        // Each edit splits on ':' into a row index, an action and its value.
        QTest::addColumn<QStringList>("edits"); // row:capture:NAME, row:list:TEXT, row:turbo:N
        QTest::addColumn<QString>("expected");
        // Keys from the start map, a modifier combination and a turbo rate among them, come back
        // unchanged, and the six unnamed buttons keep their defaults.
        QTest::newRow("unchanged")
            << "A=Control_L+c,B=x@7" << QStringList{} << "Control_L+c x@7 s t u d l r";
        QTest::newRow("keys pressed")
            << "" << QStringList{"0:capture:Return", "4:capture:w"} << "Return b s t w d l r";
        // Row 3 keeps its default key t and only gains a rate, giving t@12; "none" from the list
        // is a mapping of its own.
        QTest::newRow("from the list, with none and turbo")
            << "" << QStringList{"1:list:none", "2:list:F5", "3:turbo:12", "7:list:Right"}
            << "a none F5 t@12 u d l Right";
        // Choosing Escape and then pressing z on the same row leaves z: the later edit wins.
        QTest::newRow("a key pressed after a listed one wins")
            << "" << QStringList{"0:list:Escape", "0:capture:z"} << "z b s t u d l r";
        QTest::newRow("turbo on a listed key")
            << "" << QStringList{"5:list:space", "5:turbo:30"} << "a b s t u space@30 l r";
    }
    // An empty start means the default keys map; otherwise mapOf parses the text form.
    void rowsGiveTheMap()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, edits);
        QFETCH(QString, expected);
        const ButtonMapping initial =
            start.isEmpty() ? ButtonMapping::defaults(PadOutput::keys) : mapOf(qPrintable(start));
        ButtonsDialog dialog(initial, keys_.mapper, *form_);
        for (const QString& edit : edits) {
            const QStringList parts = edit.split(':');
            const ButtonsDialog::Row& row = dialog.rows[parts[0].toUInt()];
            // Any action other than capture or list is taken as a turbo rate.
            if (parts[1] == "capture")
                pressOnKeyboard(row.capture, qPrintable(parts[2]));
            else if (parts[1] == "list")
                row.choice->setCurrentText(parts[2]);
            else
                row.turbo->setValue(parts[2].toInt());
        }
        QString error;
        // On failure mapping is empty and error holds the reason, which QVERIFY2 prints.
        const auto mapping = dialog.mapping(error);
        QVERIFY2(mapping, qPrintable(error));
        QCOMPARE(describe(*mapping), expected);
    }

    // What the field shows is what the button sends: a key pressed with modifiers is
    // taken as the whole combination, in the map's own words.
    void aKeyWithModifiersIsTheCombination_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("modifiers");
        // 0 lets pressOnKeyboard use the named key's own keysym.
        QTest::addColumn<uint>("keysym"); // as the platform gives it; 0: the key's own
        QTest::addColumn<QString>("shown");
        QTest::newRow("Ctrl+Shift+Escape")
            << "Escape" << int(Qt::ControlModifier | Qt::ShiftModifier) << 0u
            << "Control_L+Shift_L+Escape";
        QTest::newRow("Alt+F4") << "F4" << int(Qt::AltModifier) << 0u << "Alt_L+F4";
        // The keysym given is the capital's, yet the field names the unshifted key with Shift_L
        // before it.
        QTest::newRow("Shift and a letter, which X gives as its capital")
            << "a" << int(Qt::ShiftModifier) << 0x41u << "Shift_L+a";
        QTest::newRow("Super+Return")
            << "Return" << int(Qt::MetaModifier) << 0u << "Super_L+Return";
        // Control_L pressed with the Control flag set is shown once, not as Control_L+Control_L.
        QTest::newRow("a modifier alone is itself")
            << "Control_L" << int(Qt::ControlModifier) << 0u << "Control_L";
        // The held Control is prefixed while the pressed Shift_L, though its own flag is set,
        // appears just once: Control_L+Shift_L.
        QTest::newRow("a modifier held with another")
            << "Shift_L" << int(Qt::ControlModifier | Qt::ShiftModifier) << 0u
            << "Control_L+Shift_L";
    }
    // Tab is chosen from the list first, so the check that the list is back at index 0 proves the
    // pressed key took over from the listed one.
    void aKeyWithModifiersIsTheCombination()
    {
        QFETCH(QString, key);
        QFETCH(int, modifiers);
        QFETCH(uint, keysym);
        QFETCH(QString, shown);
        ButtonsDialog dialog(ButtonMapping::defaults(PadOutput::keys), keys_.mapper, *form_);
        dialog.rows[0].choice->setCurrentText(QStringLiteral("Tab"));
        pressOnKeyboard(dialog.rows[0].capture, qPrintable(key), Qt::KeyboardModifiers(modifiers),
                        keysym);
        QCOMPARE(dialog.rows[0].capture->text(), shown);
        QCOMPARE(dialog.rows[0].choice->currentIndex(), 0);
        QString error;
        const auto mapping = dialog.mapping(error);
        QVERIFY2(mapping, qPrintable(error));
        // Only row A changes; the other seven rows keep their defaults.
        QCOMPARE(describe(*mapping), shown + " b s t u d l r");
    }

    // Both directions are checked: a list choice empties the capture field, and a pressed key
    // sends the list back to its first entry.
    void theFieldAndTheListNeverDisagree()
    {
        ButtonsDialog dialog(mapOf("A=x"), keys_.mapper, *form_);
        const ButtonsDialog::Row& row = dialog.rows[0];
        // The field starts with the key the map gives row A.
        QCOMPARE(row.capture->text(), QStringLiteral("x"));
        row.choice->setCurrentText(QStringLiteral("Escape"));
        // The list's key applies, and the field no longer shows another.
        QCOMPARE(row.capture->text(), QString());
        QString error;
        QCOMPARE(describe(*dialog.mapping(error)), QStringLiteral("Escape b s t u d l r"));
        pressOnKeyboard(row.capture, "Return", Qt::ControlModifier);
        // The press moves the list back to index 0, and the map follows the field.
        QCOMPARE(row.choice->currentIndex(), 0);
        QCOMPARE(describe(*dialog.mapping(error)),
                 QStringLiteral("Control_L+Return b s t u d l r"));
    }

    // value is the spin box's number after typing, and refused is the text up to and including the
    // first refused character, quoted by refusal().
    void turboTakesOnlyOneToThirty_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("refused"); // what the field says it refused, if anything
        QTest::newRow("1") << "1" << 1 << "";
        QTest::newRow("30") << "30" << 30 << "";
        // "3" is taken; "1" would make 31, above 30, so it is refused and the field keeps 3.
        QTest::newRow("31 is refused at its last digit") << "31" << 3 << "31";
        // The point is refused but typing goes on: 1 then 5 leaves 15, and the refusal quotes
        // "1.".
        QTest::newRow("1.5 is refused at the point") << "1.5" << 15 << "1.";
        QTest::newRow("a minus sign is refused") << "-2" << 2 << "-";
        // Nothing is taken, so the value stays at 0, the row's starting rate.
        QTest::newRow("a letter is refused") << "x" << 0 << "x";
    }
    // The dialog is shown and the box focused so keyClicks reach it, and selectAll makes the typed
    // text replace the current value rather than add to it.
    void turboTakesOnlyOneToThirty()
    {
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(QString, refused);
        ButtonsDialog dialog(ButtonMapping::defaults(PadOutput::keys), keys_.mapper, *form_);
        TurboSpinBox* turbo = dialog.rows[0].turbo;
        dialog.show();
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
        // The map holds what the field shows, never another rate.
        QString error;
        const auto mapping = dialog.mapping(error);
        QVERIFY2(mapping, qPrintable(error));
        // The map's rate for button 0 equals what the box shows, a refused rate included.
        QCOMPARE(mapping->buttons[0].turboHz, value);
    }

    // A key the pad itself holds down must not be taken as a capture: row 2, Select, keeps its
    // default s when x arrives, while Return is taken.
    void thePadsOwnKeysAreNotTaken()
    {
        NoPicture picture;
        // The pad holds x down; its key-down reaches the focused field like a typed one.
        keys_.mapper.setMapping(mapOf("A=x"));
        // Per the comment above, this sample with A=x makes the mapper hold x down.
        keys_.mapper.applySample(0xFE, picture);
        ButtonsDialog dialog(ButtonMapping::defaults(PadOutput::keys), keys_.mapper, *form_);
        pressOnKeyboard(dialog.rows[2].capture, "x");
        QCOMPARE(dialog.rows[2].capture->text(), QStringLiteral("s"));
        pressOnKeyboard(dialog.rows[2].capture, "Return");
        QCOMPARE(dialog.rows[2].capture->text(), QStringLiteral("Return"));
        // Puts the shared mapper back to its defaults, since keys_ outlives this test.
        keys_.mapper.applySample(0xFF, picture);
        keys_.mapper.setMapping(ButtonMapping::defaults(PadOutput::keys));
    }

    // Both windows are shown; colouring the form's B indicator must highlight row 1 alone.
    void aPressedButtonHighlightsItsRow()
    {
        form_->show();
        ButtonsDialog dialog(ButtonMapping::defaults(PadOutput::keys), keys_.mapper, *form_);
        dialog.show();
        form_->indicator(Indicator::B)->setBrushColor(kPressedColor);
        // QTRY_VERIFY processes events while it waits, which the highlight needs to follow the
        // colour change.
        QTRY_VERIFY(dialog.rowHighlighted(1));
        QVERIFY(!dialog.rowHighlighted(0));
        form_->indicator(Indicator::B)->setBrushColor(kReleasedColor);
        QTRY_VERIFY(!dialog.rowHighlighted(1));
    }

    // Row A starts as space; OK must apply Return at once, and Cancel must leave space.
    void okAppliesAtOnceAndCancelChangesNothing_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");
        QTest::newRow("OK") << true << "Return b s t u d l r";
        QTest::newRow("Cancel") << false << "space b s t u d l r";
    }
    // The mapping is first set through control, so Cancel has a known value to keep.
    void okAppliesAtOnceAndCancelChangesNothing()
    {
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        MappingControl control(keys_.mapper);
        QString error;
        QVERIFY(control.apply(mapOf("A=space"), error));
        ProfileMenu menu(*form_, control, PadOutput::keys);
        // editButtons runs the dialog modally and does not return until it closes, so the edit is
        // queued to fire once the modal loop is running.
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<ButtonsDialog*>(QApplication::activeModalWidget());
            // With no ButtonsDialog modal when the timer fires, nothing is edited.
            if (!dialog)
                return;
            dialog->rows[0].choice->setCurrentText(QStringLiteral("Return"));
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
        // The offscreen platform's word on a dialog's size hints.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^This plugin does not support"));
        menu.editButtons();
        // Read after editButtons returns, that is, after the dialog has closed.
        QCOMPARE(describe(control.mapping()), expected);
    }

    // Every capture, list and turbo field has a nonempty accessible name, and no two share one.
    void everyFieldHasAName()
    {
        ButtonsDialog dialog(ButtonMapping::defaults(PadOutput::keys), keys_.mapper, *form_);
        QSet<QString> names;
        for (const ButtonsDialog::Row& row : dialog.rows) {
            for (QWidget* field :
                 {static_cast<QWidget*>(row.capture), static_cast<QWidget*>(row.choice),
                  static_cast<QWidget*>(row.turbo)}) {
                // On failure the field's objectName identifies which one lacks a name.
                QVERIFY2(!field->accessibleName().isEmpty(), qPrintable(field->objectName()));
                names.insert(field->accessibleName());
            }
        }
        // 8 rows of 3 fields each give 24; any duplicate name makes the set smaller.
        QCOMPARE(names.size(), 24); // a screen reader tells every field apart
    }
};

QTEST_MAIN(ButtonsDialogTest)
#include "tst_ButtonsDialog.moc"
