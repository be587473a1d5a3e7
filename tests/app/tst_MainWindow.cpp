// SPDX-License-Identifier: MIT
#include "app/ErrorBoundary.h"
#include "app/Unit1.h"
#include "fixtures/pad/RecordingKeyboard.h"
#include "fixtures/serial/FakeSerialDevice.h"
#include "serial/TComPort.h"
#include "support/StrictWarnings.h"
#include "widgets/QtColor.h"
#include "widgets/TLabel.h"

#include <QAccessible>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {

// Returns an owning raw pointer that callers wrap in unique_ptr. When fake is given, it receives a
// non-owning pointer to the device before the device is moved into the form. That pointer stays
// valid only as long as the form lives.
TForm1* makeForm(ButtonMapper& mapper, FakeSerialDevice** fake = nullptr)
{
    auto device = std::make_unique<FakeSerialDevice>();
    if (fake)
        *fake = device.get();
    return new TForm1(mapper, std::move(device));
}

// Closes the next message box that opens and remembers what it said.
struct MessageBoxWatcher
{
    // Copied from the box just before it is dismissed, so tests can read them after the click
    // returns.
    QString title, text, informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // True only for application-wide modality; window-modal counts as false.
    bool modal = false;

    // A zero-delay timer fires once the event loop turns. The loop turns inside the message box's
    // own loop, which starts during the click, so the box can be found and closed while the click
    // is still blocked.
    void arm()
    {
        QTimer::singleShot(0, [this] { closeWhenShown(); });
    }
    // Scans the top-level widgets for a visible message box, records what it shows and presses Ok.
    // If none is up yet it tries again every 10 ms, with no limit.
    void closeWhenShown()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                title = box->windowTitle();
                text = box->text();
                informativeText = box->informativeText();
                icon = box->icon();
                modal = box->windowModality() == Qt::ApplicationModal;
                box->button(QMessageBox::Ok)->click();
                return;
            }
        }
        QTimer::singleShot(10, [this] { closeWhenShown(); });
    }
};

} // namespace

// keys_ supplies a mapper to tests that never read key state. Tests that check which keys are held
// build their own RecordingKeyboard.
class MainWindowTest : public QObject
{
    Q_OBJECT

    RecordingKeyboard keys_;

private slots:
    void init() { failOnUnexpectedWarnings(); }

    // The window has a fixed size of 362 by 176 (minimum equals maximum) and is centred on the
    // virtual desktop, clamped at 0. For a 1920 by 1080 desktop it sits at (779, 452):
    // (1920-362)/2 and (1080-176)/2.
    void windowProperties()
    {
        std::unique_ptr<TForm1> form(makeForm(keys_.mapper));
        QCOMPARE(form->windowTitle(), QStringLiteral("Kestrafin - by Orrendal"));
        QCOMPARE(form->size(), QSize(362, 176));
        QCOMPARE(form->minimumSize(), QSize(362, 176));
        QCOMPARE(form->maximumSize(), QSize(362, 176));
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QCOMPARE(form->palette().color(QPalette::Window), toQColor(clGray));
        QVERIFY(form->autoFillBackground());
        const QIcon icon = form->windowIcon();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(32, 32)});

        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        QCOMPARE(form->pos(), QPoint(qMax(0, (desktop.width() - 362) / 2),
                                     qMax(0, (desktop.height() - 176) / 2)));
    }

    void componentsInCreationOrder()
    {
        std::unique_ptr<TForm1> form(makeForm(keys_.mapper));
        QStringList names;
        // children() keeps creation order; unnamed children and Qt's own qt_-prefixed ones are
        // skipped.
        for (QObject* child : form->children()) {
            if (!child->objectName().isEmpty() && !child->objectName().startsWith("qt_"))
                names << child->objectName();
        }
        QCOMPARE(names, (QStringList{"esq", "cim", "dir", "bai", "sel", "str", "A", "B", "Label1",
                                     "Label2", "Label3", "Label4", "Label5", "Label6", "Label7",
                                     "Label8", "btConect", "btConfig"}));
        // The serial port comes last and is not a widget.
        QCOMPARE(form->children().last(), static_cast<QObject*>(form->porta));
        // A new form defaults to COM8, disconnected, with default line settings.
        QCOMPARE(form->porta->Port(), QStringLiteral("COM8"));
        QVERIFY(!form->porta->Connected());
        QCOMPARE(form->porta->Settings(), LineSettings{});
    }

    void shapes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("shape");

        QTest::newRow("esq") << "esq" << QRect(16, 56, 33, 33) << int(TShape::stRectangle);
        QTest::newRow("cim") << "cim" << QRect(56, 16, 33, 33) << int(TShape::stRectangle);
        QTest::newRow("dir") << "dir" << QRect(96, 56, 33, 33) << int(TShape::stRectangle);
        QTest::newRow("bai") << "bai" << QRect(56, 96, 33, 33) << int(TShape::stRectangle);
        QTest::newRow("sel") << "sel" << QRect(152, 88, 41, 17) << int(TShape::stEllipse);
        QTest::newRow("str") << "str" << QRect(216, 88, 41, 17) << int(TShape::stEllipse);
        QTest::newRow("A") << "A" << QRect(320, 48, 33, 33) << int(TShape::stRoundSquare);
        QTest::newRow("B") << "B" << QRect(272, 48, 33, 33) << int(TShape::stRoundSquare);
    }

    void shapes()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(int, shape);
        std::unique_ptr<TForm1> form(makeForm(keys_.mapper));
        // Looked up by object name; the row fails cleanly if no shape has that name.
        auto* s = form->findChild<TShape*>(name);
        QVERIFY(s);
        QCOMPARE(s->geometry(), geometry);
        QCOMPARE(int(s->shape()), shape);
        QCOMPARE(s->brushColor(), clRed);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("color");

        const QColor white = toQColor(clWhite), blue = toQColor(clBlue);
        QTest::newRow("Label1 up") << "Label1"
                                   << "/\\" << QRect(66, 21, 13, 24) << 19 << true << white;
        QTest::newRow("Label2 down") << "Label2"
                                     << "\\/" << QRect(66, 101, 13, 24) << 19 << true << white;
        QTest::newRow("Label3 right") << "Label3"
                                      << ">" << QRect(106, 61, 13, 24) << 19 << true << white;
        QTest::newRow("Label4 left") << "Label4"
                                     << "<" << QRect(26, 61, 13, 24) << 19 << true << white;
        QTest::newRow("Label5 B") << "Label5"
                                  << "B" << QRect(282, 53, 14, 24) << 19 << true << white;
        QTest::newRow("Label6 A") << "Label6"
                                  << "A" << QRect(330, 53, 15, 24) << 19 << true << white;
        QTest::newRow("Label7 select") << "Label7"
                                       << "select" << QRect(151, 65, 42, 20) << 16 << false << blue;
        QTest::newRow("Label8 start") << "Label8"
                                      << "start" << QRect(223, 65, 32, 20) << 16 << false << blue;
    }

    void labels()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QRect, geometry);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        QFETCH(QColor, color);

        std::unique_ptr<TForm1> form(makeForm(keys_.mapper));
        form->show();
        // Looked up by object name among the shown form's children.
        auto* label = form->findChild<TLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->geometry(), geometry);
        QCOMPARE(label->font().family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(label->font().pixelSize(), pixels);
        QCOMPARE(label->font().bold(), bold);
        QCOMPARE(toQColor(label->textColor()), color);
        QVERIFY(!label->autoFillBackground());
    }

    void buttonsAndFocus()
    {
        std::unique_ptr<TForm1> form(makeForm(keys_.mapper));
        QCOMPARE(form->btConect->geometry(), QRect(16, 144, 75, 25));
        QCOMPARE(form->btConfig->geometry(), QRect(96, 144, 75, 25));
        QCOMPARE(form->btConect->text(), QStringLiteral("Conectar"));
        QCOMPARE(form->btConfig->text(), QStringLiteral("Configurações"));
        QCOMPARE(form->btConect->nextInFocusChain(), static_cast<QWidget*>(form->btConfig));
        form->show();
        // The window must be active before the focus widget means anything.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->btConect));
        // Every caption fits its control in the window font.
        for (QPushButton* button : {form->btConect, form->btConfig}) {
            // Each caption's width in its button's font must leave at least 4 pixels of the
            // button's width free.
            const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
            QVERIFY2(textWidth <= button->width() - 4, qPrintable(button->text()));
        }
    }

    void clickErrorsShowOneBoxAndTheLoopGoesOn()
    {
        FakeSerialDevice* fake = nullptr;
        std::unique_ptr<TForm1> form(makeForm(keys_.mapper, &fake));
        // refuse maps an operation name to the error it fails with; here every open fails with
        // EIO.
        fake->script().refuse["open"] = EIO;
        form->show();

        MessageBoxWatcher watcher;
        watcher.arm();
        // Declared before the click, because the warning is emitted while the click runs.
        QTest::ignoreMessage(QtWarningMsg, "/dev/ttyS7: cannot open: Input/output error");
        form->btConect->click();
        // The box is titled with the application name, here the test binary's.
        QCOMPARE(watcher.title, QStringLiteral("tst_mainwindow"));
        QCOMPARE(watcher.text, QStringLiteral("Unable to open com port (win error code: 5)"));
        // Nothing more specific to advise, but the box names the device and the error.
        QCOMPARE(watcher.informativeText,
                 QStringLiteral("/dev/ttyS7: cannot open: Input/output error"));
        QCOMPARE(watcher.icon, QMessageBox::Critical);
        QVERIFY(watcher.modal);
        // After the failure the button still offers to connect.
        QCOMPARE(form->btConect->text(), QStringLiteral("Conectar"));

        // The loop went on: the next click works.
        fake->script().refuse.clear();
        // With the refusal cleared the same button connects and its caption turns to Desconectar.
        form->btConect->click();
        QCOMPARE(form->btConect->text(), QStringLiteral("Desconectar"));
        QVERIFY(form->porta->Connected());
    }

    // The box keeps the error's own text; what the user can do goes below it, as the
    // same line the terminal gets.
    void theBoxCarriesTheHint_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint"); // a pattern
        // The number shown in the text is the open error's code: 13 for EACCES, 16 for EBUSY, 2
        // for ENOENT.
        QTest::newRow("permission")
            << EACCES << "Unable to open com port (win error code: 13)"
            << QRegularExpression::escape("/dev/ttyS7: permission denied; join the group that "
                                          "owns the device (sudo usermod -aG ") +
                   "\\w+" + QRegularExpression::escape(" $USER) and log in again");
        QTest::newRow("held by another program")
            << EBUSY << "Unable to open com port (win error code: 16)"
            << QRegularExpression::escape("/dev/ttyS7 is in use by another program (a serial "
                                          "monitor, ModemManager, another copy of Kestrafin); "
                                          "close it and connect again");
        QTest::newRow("no such device") << ENOENT << "Unable to open com port (win error code: 2)"
                                        << "/dev/ttyS7: no such device; check the name";
    }

    void theBoxCarriesTheHint()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        FakeSerialDevice* fake = nullptr;
        std::unique_ptr<TForm1> form(makeForm(keys_.mapper, &fake));
        fake->script().refuse["open"] = error;
        form->show();

        MessageBoxWatcher watcher;
        watcher.arm();
        // The hint is both the logged warning and the box's informative text, matched from its
        // start.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + hint));
        form->btConect->click();
        QCOMPARE(watcher.text, text);
        QVERIFY2(QRegularExpression("^" + hint).match(watcher.informativeText).hasMatch(),
                 qPrintable(watcher.informativeText));
        QCOMPARE(watcher.icon, QMessageBox::Critical);
        QCOMPARE(form->btConect->text(), QStringLiteral("Conectar"));
    }

    // Whenever sampling stops the keys are let go, but the picture keeps the last sample.
    void stoppingReleasesTheKeysAndKeepsThePicture_data()
    {
        QTest::addColumn<bool>("hangUp"); // else the user disconnects
        QTest::newRow("disconnected") << false;
        QTest::newRow("the device went away") << true;
    }

    void stoppingReleasesTheKeysAndKeepsThePicture()
    {
        QFETCH(bool, hangUp);
        RecordingKeyboard keys;
        FakeSerialDevice* fake = nullptr;
        std::unique_ptr<TForm1> form(makeForm(keys.mapper, &fake));
        form->btConect->click();
        // A zero byte reads as every button held, and heldLetters() reports all eight bits set.
        fake->feed(std::string(1, '\0')); // every button held
        QTRY_COMPARE(keys.heldLetters(), std::uint8_t(0xFF));
        for (const ButtonRow& row : kButtonMap)
            QCOMPARE(form->indicator(row.indicator)->brushColor(), clGreen);

        // On a hang-up the port stays connected, waiting for the device. The final click then
        // disconnects it before the form is destroyed.
        if (hangUp) {
            QTest::ignoreMessage(QtWarningMsg, "/dev/ttyS7: the device went away (hang-up); "
                                               "waiting for it to come back");
            fake->hangUp();
        } else {
            form->btConect->click();
        }
        // Keys are released while every indicator stays green from the last sample.
        QTRY_COMPARE(keys.heldLetters(), std::uint8_t(0));
        for (const ButtonRow& row : kButtonMap)
            QCOMPARE(form->indicator(row.indicator)->brushColor(), clGreen);
        if (hangUp)
            form->btConect->click();
    }

    // The program goes on a while after its window closes, until the event loop
    // returns; a sample read then must not press keys for a program the user has left.
    void aSampleAfterTheCloseIsNotApplied_data()
    {
        QTest::addColumn<bool>("allWindows"); // else the window alone is closed
        QTest::newRow("the user closes the window") << false;
        QTest::newRow("a shutdown signal closes every window") << true;
    }

    void aSampleAfterTheCloseIsNotApplied()
    {
        QFETCH(bool, allWindows);
        RecordingKeyboard keys;
        FakeSerialDevice* fake = nullptr;
        std::unique_ptr<TForm1> form(makeForm(keys.mapper, &fake));
        // A shared handle on the script, so readCalls can be read later, independently of the
        // device pointer.
        const std::shared_ptr<FakeSerialDevice::Script> script = fake->shared();
        form->show();
        form->btConect->click();
        fake->feed(std::string(1, '\0')); // every button held
        QTRY_COMPARE(keys.heldLetters(), std::uint8_t(0xFF));

        // Either path must release the keys synchronously, inside the close, as the next check
        // shows without waiting.
        if (allWindows)
            QApplication::closeAllWindows();
        else
            QVERIFY(form->close());
        // Released in the close itself, before the loop runs again.
        QCOMPARE(keys.heldLetters(), std::uint8_t(0));
        // A snapshot of the key events at the close; no event may be added after it.
        const std::vector<std::string> atTheClose = keys.events;

        // Waiting until the reader has taken another read proves the 0xFE sample was read. It
        // still leaves the keys, events and picture unchanged.
        const int readsBefore = script->readCalls;
        fake->feed(std::string(1, '\xfe')); // A held, the others released
        QTRY_VERIFY_WITH_TIMEOUT(script->readCalls > readsBefore, 5000);
        QCOMPARE(keys.events, atTheClose);
        QCOMPARE(keys.heldLetters(), std::uint8_t(0));
        for (const ButtonRow& row : kButtonMap)
            QCOMPARE(form->indicator(row.indicator)->brushColor(), clGreen);
        // Disconnects before the form is destroyed.
        form->btConect->click();
    }

    // How an indicator reads is the widgets' own; which button it reads as is the
    // window's, as are the buttons' captions.
    void indicatorsReadAsTheirButtons_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("name");
        QTest::newRow("esq") << "esq"
                             << "Left";
        QTest::newRow("cim") << "cim"
                             << "Up";
        QTest::newRow("dir") << "dir"
                             << "Right";
        QTest::newRow("bai") << "bai"
                             << "Down";
        QTest::newRow("sel") << "sel"
                             << "Select";
        QTest::newRow("str") << "str"
                             << "Start";
        QTest::newRow("A") << "A"
                           << "A";
        QTest::newRow("B") << "B"
                           << "B";
    }

    void indicatorsReadAsTheirButtons()
    {
        QFETCH(QString, shape);
        QFETCH(QString, name);
        std::unique_ptr<TForm1> form(makeForm(keys_.mapper));
        form->show();

        // The indicator's accessible name comes from the button it stands for, not from its object
        // name.
        auto* indicator = form->findChild<TShape*>(shape);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(indicator);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);

        // Connecting changes the connect button's caption, and its accessible name follows it.
        form->btConect->click();
        // The buttons still read as their captions.
        QCOMPARE(QAccessible::queryAccessibleInterface(form->btConect)->text(QAccessible::Name),
                 QStringLiteral("Desconectar"));
        QCOMPARE(QAccessible::queryAccessibleInterface(form->btConfig)->text(QAccessible::Name),
                 QStringLiteral("Configurações"));
        form->btConect->click();
    }

    void errorMessagesGetTheFullStopRule()
    {
        MessageBoxWatcher watcher;
        watcher.arm();
        // runGuarded catches the exception and shows its message in a box with a full stop added,
        // so "Something broke" becomes "Something broke.".
        runGuarded(QStringLiteral("kestrafin"),
                   [] { throw std::runtime_error("Something broke"); });
        QCOMPARE(watcher.text, QStringLiteral("Something broke."));
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_MainWindow.moc"
