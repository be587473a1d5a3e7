// SPDX-License-Identifier: MIT
#include "DialogEdits.h"
#include "app/KeyCaptureEdit.h"
#include "app/MappingControl.h"
#include "app/ProfileMenu.h"
#include "app/Unit1.h"
#include "fixtures/pad/MapText.h"
#include "fixtures/pad/RecordingKeyboard.h"
#include "fixtures/serial/FakeSerialDevice.h"
#include "support/StrictWarnings.h"
#include "widgets/TShape.h"

#include <QtTest>

class ButtonsDialogTest : public QObject
{
    Q_OBJECT

    RecordingKeyboard keys_;
    std::unique_ptr<TForm1> form_;

private slots:
    void init()
    {
        failOnUnexpectedWarnings();
        form_ = std::make_unique<TForm1>(keys_.mapper, std::make_unique<FakeSerialDevice>());
    }
    void cleanup() { form_.reset(); }

    void rowsGiveTheMap_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unchanged")
            << "A=Control_L+c,B=x@7" << QStringList{} << "Control_L+c x@7 s t u d l r";
        QTest::newRow("keys pressed")
            << "" << QStringList{"base:A:capture:Return", "base:Up:capture:w"}
            << "Return b s t w d l r";
        QTest::newRow("from the list, with none and turbo")
            << ""
            << QStringList{"base:B:list:none", "base:Select:list:F5", "base:Start:turbo:12",
                           "base:Right:list:Right"}
            << "a none F5 t@12 u d l Right";
        QTest::newRow("a key pressed after a listed one wins")
            << "" << QStringList{"base:A:list:Escape", "base:A:capture:z"} << "z b s t u d l r";
        QTest::newRow("turbo on a listed key")
            << "" << QStringList{"base:Down:list:space", "base:Down:turbo:30"}
            << "a b s t u space@30 l r";
        QTest::newRow("tap or hold from a pressed key and a listed one")
            << "" << QStringList{"base:B:capture:x", "base:B:hold:on", "base:B:holdlist:Shift_L"}
            << "a x/Shift_L s t u d l r";
        QTest::newRow("turbo on both sides of a hold")
            << ""
            << QStringList{"base:A:turbo:10", "base:A:hold:on", "base:A:holdcapture:z",
                           "base:A:holdturbo:3"}
            << "a@10/z@3 b s t u d l r";
        QTest::newRow("a hold switched off is no hold")
            << "B=x/Shift_L" << QStringList{"base:B:hold:off"} << "a x s t u d l r";
        QTest::newRow("pointer words from the list")
            << ""
            << QStringList{"base:Up:list:pointer:up", "base:A:list:click:middle",
                           "base:Down:list:wheel:down", "base:Left:list:pointer:left"}
            << "click:middle b s t pointer:up wheel:down pointer:left r";
        QTest::newRow("a rate does not stay on a pointer or gamepad word")
            << ""
            << QStringList{"base:A:turbo:5", "base:A:list:wheel:up", "base:B:turbo:5",
                           "base:B:list:pad:Start"}
            << "wheel:up pad:Start s t u d l r";
        QTest::newRow("a layer added, one word from the list and one pressed")
            << ""
            << QStringList{"add:Select", "Select:A:list:F5", "Select:B:capture:F9",
                           "Select:Up:list:pointer:up"}
            << "a b s t u d l r Select+A=F5 Select+B=F9 Select+Up=pointer:up";
        QTest::newRow("tap or hold and turbo in a layer")
            << "Select+A=F5"
            << QStringList{"Select:B:capture:x", "Select:B:hold:on", "Select:B:holdlist:Shift_L",
                           "Select:A:turbo:8"}
            << "a b s t u d l r Select+A=F5@8 Select+B=x/Shift_L";
        QTest::newRow("a layer's row back to its base word")
            << "Select+A=F5,Select+B=F9" << QStringList{"Select:A:list:(as in Base)"}
            << "a b s t u d l r Select+B=F9";
        QTest::newRow("a layer removed")
            << "Select=Escape,Select+A=F5,Start+A=F1" << QStringList{"remove:Select"}
            << "a b Escape t u d l r Start+A=F1";
        QTest::newRow("a layer button inside another layer")
            << "" << QStringList{"add:Start", "add:Select", "Select:Start:capture:x"}
            << "a b s t u d l r Select+Start=x";
        QTest::newRow("a layer button's own word, a combination")
            << "Select+A=F5" << QStringList{"base:Select:capture:Control_L+s"}
            << "a b Control_L+s t u d l r Select+A=F5";
    }
    void rowsGiveTheMap()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, edits);
        QFETCH(QString, expected);
        ButtonsDialog dialog(mapOf(qPrintable(start)), keys_.mapper, *form_);
        for (const QString& edit : edits)
            QVERIFY2(applyEdit(dialog, edit), qPrintable(edit));
        QString error;
        const auto mapping = dialog.mapping(error);
        QVERIFY2(mapping, qPrintable(error));
        QCOMPARE(describe(*mapping), expected);
    }

    // Whatever a map says, the dialog shows it so that OK untouched gives it back.
    void aMapComesBackUnchanged_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QList<int>>("times"); // holdMs, start, top, rampMs; empty: defaults
        QTest::newRow("the default letters") << "" << QList<int>{};
        QTest::newRow("a combination, none and turbo")
            << "A=Control_L+c,B=none,Start=w@10,Up=z+q@30" << QList<int>{};
        QTest::newRow("tap or hold") << "B=x/Shift_L" << QList<int>{};
        QTest::newRow("tap or hold of combinations and turbo")
            << "A=w@10/Control_L+z,Right=Alt_L+F4/space@1" << QList<int>{};
        QTest::newRow("every pointer word")
            << "A=click:left,B=click:right,Select=click:middle,Start=wheel:up,Up=pointer:up,"
               "Down=pointer:down,Left=pointer:left,Right=pointer:right"
            << QList<int>{};
        QTest::newRow("wheel down and the gamepad")
            << "A=wheel:down,B=pad:Select,Up=pad:Up" << QList<int>{};
        QTest::newRow("a layer") << "Select+A=F5,Select+B=F9" << QList<int>{};
        QTest::newRow("a layer button with its own tap")
            << "Select=Escape,Select+A=F5" << QList<int>{};
        QTest::newRow("a layer button with a combination and one with none")
            << "Select=Control_L+s,Start=none,Select+A=F5,Start+B=F1" << QList<int>{};
        QTest::newRow("every kind inside a layer")
            << "Start+A=x/Shift_L,Start+B=z@5,Start+Up=pointer:up,Start+Down=wheel:down,"
               "Start+Left=pad:B,Start+Right=none,Start+Select=Control_L+q"
            << QList<int>{};
        QTest::newRow("hold time and pointer speeds at their lowest")
            << "B=x/Shift_L,Up=pointer:up" << QList<int>{50, 1, 1, 0};
        QTest::newRow("hold time and pointer speeds at their highest")
            << "B=x/Shift_L,Up=pointer:up" << QList<int>{1000, 10000, 10000, 10000};
        QTest::newRow("mixed")
            << "A=z+q,B=x@10/Shift_L,Select=Escape,Start=w,Up=pointer:up,Down=wheel:down,"
               "Left=click:left,Right=pad:A,Select+A=F5,Select+B=F9/Control_L,"
               "Select+Start=x,Start+Up=pointer:left,Start+A=a@3/b@4"
            << QList<int>{300, 50, 2000, 400};
    }
    void aMapComesBackUnchanged()
    {
        QFETCH(QString, words);
        QFETCH(QList<int>, times);
        ButtonMapping initial = mapOf(qPrintable(words));
        if (!times.isEmpty()) {
            initial.holdMs = times[0];
            initial.pointer = {times[1], times[2], times[3]};
        }
        ButtonsDialog dialog(initial, keys_.mapper, *form_);
        QString error;
        const auto mapping = dialog.mapping(error);
        QVERIFY2(mapping, qPrintable(error));
        QCOMPARE(describe(*mapping), describe(initial));
        QVERIFY(*mapping == initial);
    }

    // What the map's grammar refuses, the dialog refuses in the same words.
    void refusalsAreTheGrammars_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("words"); // the same, as a map says it
        QTest::newRow("a layer button's word as tap or hold")
            << "Select+A=F5" << QStringList{"base:Select:hold:on", "base:Select:holdlist:Shift_L"}
            << "Select=s/Shift_L,Select+A=F5";
        QTest::newRow("a layer button's word with turbo")
            << "" << QStringList{"base:Start:turbo:5", "add:Start", "Start:A:list:F1"}
            << "Start=t@5,Start+A=F1";
        QTest::newRow("a layer button's word, the pointer")
            << "Select+A=F5" << QStringList{"base:Select:list:click:left"}
            << "Select=click:left,Select+A=F5";
        QTest::newRow("tap or hold of none")
            << "" << QStringList{"base:A:list:none", "base:A:hold:on", "base:A:holdcapture:x"}
            << "A=none/x";
        QTest::newRow("tap or hold of a pointer word")
            << "" << QStringList{"base:B:list:pointer:up", "base:B:hold:on", "base:B:holdcapture:z"}
            << "B=pointer:up/z";
        QTest::newRow("a hold with no word") << "" << QStringList{"base:A:hold:on"} << "A=a/";
        QTest::newRow("a layer row with no word")
            << "" << QStringList{"add:Select", "Select:A:list:(the key pressed)"} << "Select+A=";
    }
    void refusalsAreTheGrammars()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, edits);
        QFETCH(QString, words);
        ButtonsDialog dialog(mapOf(qPrintable(start)), keys_.mapper, *form_);
        for (const QString& edit : edits)
            QVERIFY2(applyEdit(dialog, edit), qPrintable(edit));
        QString error;
        QVERIFY(!dialog.mapping(error));
        const std::string expected = grammarError(qPrintable(words));
        QVERIFY(!expected.empty());
        QCOMPARE(error, QString::fromStdString(expected));
    }

    void aTopSpeedBelowTheStartIsRefused()
    {
        ButtonsDialog dialog(mapOf("Up=pointer:up"), keys_.mapper, *form_);
        dialog.pointerStart->setValue(900);
        dialog.pointerTop->setValue(800);
        QString error;
        QVERIFY(!dialog.mapping(error));
        QCOMPARE(error, QStringLiteral("the top speed is below the start speed"));
    }

    void aPressedButtonHighlightsItsRow()
    {
        form_->show();
        ButtonsDialog dialog(ButtonMapping::defaults(PadOutput::keys), keys_.mapper, *form_);
        dialog.show();
        form_->indicator(Indicator::B)->setBrushColor(kPressedColor);
        QTRY_VERIFY(dialog.rowHighlighted(1));
        QVERIFY(!dialog.rowHighlighted(0));
        form_->indicator(Indicator::B)->setBrushColor(kReleasedColor);
        QTRY_VERIFY(!dialog.rowHighlighted(1));
    }

    void okAppliesAtOnceAndCancelChangesNothing_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");
        QTest::newRow("OK") << true << "Return b s t u d l r Select+A=F5 hold 300";
        QTest::newRow("Cancel") << false << "space b s t u d l r hold 200";
    }
    void okAppliesAtOnceAndCancelChangesNothing()
    {
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        MappingControl control(keys_.mapper);
        QString error;
        QVERIFY(control.apply(mapOf("A=space"), error));
        ProfileMenu menu(*form_, control, PadOutput::keys);
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<ButtonsDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            for (const char* edit :
                 {"base:A:list:Return", "add:Select", "Select:A:list:F5", "times:holdMs:300"})
                applyEdit(*dialog, QString::fromLatin1(edit));
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
        // The offscreen platform's word on a dialog's size hints.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^This plugin does not support"));
        menu.editButtons();
        QCOMPARE(QStringLiteral("%1 hold %2")
                     .arg(describe(control.mapping()))
                     .arg(control.mapping().holdMs),
                 expected);
    }

    void everyFieldHasAName()
    {
        ButtonsDialog dialog(mapOf("Select+A=F5"), keys_.mapper, *form_);
        QSet<QString> names;
        int fields = 0;
        for (QWidget* field : dialog.findChildren<QWidget*>()) {
            // A spin box's own line edit is the spin box to a screen reader.
            if (!qobject_cast<KeyCaptureEdit*>(field) && !qobject_cast<QComboBox*>(field) &&
                !qobject_cast<QAbstractSpinBox*>(field) && !qobject_cast<QCheckBox*>(field))
                continue;
            QVERIFY2(!field->accessibleName().isEmpty(), qPrintable(field->objectName()));
            names.insert(field->accessibleName());
            ++fields;
        }
        // Two tabs of eight rows of seven fields, the layer button, the four times.
        QCOMPARE(fields, 2 * 8 * 7 + 1 + 4);
        QCOMPARE(names.size(), fields); // a screen reader tells every field apart
    }
};

QTEST_MAIN(ButtonsDialogTest)
#include "tst_ButtonsDialog.moc"
