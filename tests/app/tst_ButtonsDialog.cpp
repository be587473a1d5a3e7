// SPDX-License-Identifier: MIT
#include "app/ButtonsDialog.h"
#include "app/MappingControl.h"
#include "app/ProfileMenu.h"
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

QString describe(const ButtonMapping& mapping)
{
    QStringList outputs;
    for (const ButtonOutput& output : mapping.buttons)
        outputs << QString::fromStdString(formatButtonOutput(output));
    return outputs.join(' ');
}

// A key as the X platform delivers it: the keysym rides along as the native key.
void pressOnKeyboard(QWidget* field, const char* keyName)
{
    const KeyName* key = findKeyName(keyName);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key->usPosition + 8,
                    key->keysym, 0);
    QApplication::sendEvent(field, &press);
}

struct NoPicture final : IndicatorPanel
{
    void setIndicatorColor(Indicator, TColor) override {}
};

} // namespace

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
        QTest::addColumn<QStringList>("edits"); // row:capture:NAME, row:list:TEXT, row:turbo:N
        QTest::addColumn<QString>("expected");
        QTest::newRow("unchanged")
            << "A=Control_L+c,B=x@7" << QStringList{} << "Control_L+c x@7 s t u d l r";
        QTest::newRow("keys pressed")
            << "" << QStringList{"0:capture:Return", "4:capture:w"} << "Return b s t w d l r";
        QTest::newRow("from the list, with none and turbo")
            << "" << QStringList{"1:list:none", "2:list:F5", "3:turbo:12", "7:list:Right"}
            << "a none F5 t@12 u d l Right";
        QTest::newRow("a key pressed after a listed one wins")
            << "" << QStringList{"0:list:Escape", "0:capture:z"} << "z b s t u d l r";
        QTest::newRow("turbo on a listed key")
            << "" << QStringList{"5:list:space", "5:turbo:30"} << "a b s t u space@30 l r";
    }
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
            if (parts[1] == "capture")
                pressOnKeyboard(row.capture, qPrintable(parts[2]));
            else if (parts[1] == "list")
                row.choice->setCurrentText(parts[2]);
            else
                row.turbo->setValue(parts[2].toInt());
        }
        QString error;
        const auto mapping = dialog.mapping(error);
        QVERIFY2(mapping, qPrintable(error));
        QCOMPARE(describe(*mapping), expected);
    }

    void thePadsOwnKeysAreNotTaken()
    {
        NoPicture picture;
        // The pad holds x down; its key-down reaches the focused field like a typed one.
        keys_.mapper.setMapping(mapOf("A=x"));
        keys_.mapper.applySample(0xFE, picture);
        ButtonsDialog dialog(ButtonMapping::defaults(PadOutput::keys), keys_.mapper, *form_);
        pressOnKeyboard(dialog.rows[2].capture, "x");
        QCOMPARE(dialog.rows[2].capture->text(), QStringLiteral("s"));
        pressOnKeyboard(dialog.rows[2].capture, "Return");
        QCOMPARE(dialog.rows[2].capture->text(), QStringLiteral("Return"));
        keys_.mapper.setMapping(ButtonMapping::defaults(PadOutput::keys));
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
        QTest::newRow("OK") << true << "Return b s t u d l r";
        QTest::newRow("Cancel") << false << "space b s t u d l r";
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
            dialog->rows[0].choice->setCurrentText(QStringLiteral("Return"));
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
        // The offscreen platform's word on a dialog's size hints.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^This plugin does not support"));
        menu.editButtons();
        QCOMPARE(describe(control.mapping()), expected);
    }

    void everyFieldHasAName()
    {
        ButtonsDialog dialog(ButtonMapping::defaults(PadOutput::keys), keys_.mapper, *form_);
        QSet<QString> names;
        for (const ButtonsDialog::Row& row : dialog.rows) {
            for (QWidget* field :
                 {static_cast<QWidget*>(row.capture), static_cast<QWidget*>(row.choice),
                  static_cast<QWidget*>(row.turbo)}) {
                QVERIFY2(!field->accessibleName().isEmpty(), qPrintable(field->objectName()));
                names.insert(field->accessibleName());
            }
        }
        QCOMPARE(names.size(), 24); // a screen reader tells every field apart
    }
};

QTEST_MAIN(ButtonsDialogTest)
#include "tst_ButtonsDialog.moc"
