// SPDX-License-Identifier: MIT
#include "app/ErrorBoundary.h"
#include "app/Unit1.h"
#include "fixtures/pad/RecordingKeyboard.h"
#include "fixtures/serial/FakeSerialDevice.h"
#include "serial/TComPort.h"
#include "support/StrictWarnings.h"
#include "widgets/IndicatorAccessible.h"
#include "widgets/QtColor.h"
#include "widgets/RepaintPacer.h"
#include "widgets/TLabel.h"

#include <QAccessible>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <algorithm>

namespace {

TForm1* makeForm(Keyboard& keyboard, FakeSerialDevice** fake = nullptr)
{
    auto device = std::make_unique<FakeSerialDevice>();
    if (fake)
        *fake = device.get();
    return new TForm1(keyboard, std::move(device));
}

// Closes the next message box that opens and remembers what it said.
struct MessageBoxWatcher
{
    QString title, text, informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;

    void arm()
    {
        QTimer::singleShot(0, [this] { closeWhenShown(); });
    }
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

// What assistive tools were told: "name checked" or "name released" per change.
QStringList g_announced;

void recordAnnouncement(QAccessibleEvent* event)
{
    if (event->type() != QAccessible::StateChanged)
        return;
    const auto* change = static_cast<QAccessibleStateChangeEvent*>(event);
    QAccessibleInterface* target = event->accessibleInterface();
    if (!change->changedStates().checked || !target)
        return;
    g_announced << target->text(QAccessible::Name) + (target->state().checked
                                                          ? QStringLiteral(" pressed")
                                                          : QStringLiteral(" released"));
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

    RecordingKeyboard keys_;

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void windowProperties()
    {
        std::unique_ptr<TForm1> form(makeForm(keys_.keyboard));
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
        std::unique_ptr<TForm1> form(makeForm(keys_.keyboard));
        QStringList names;
        for (QObject* child : form->children()) {
            if (!child->objectName().isEmpty() && !child->objectName().startsWith("qt_"))
                names << child->objectName();
        }
        QCOMPARE(names, (QStringList{"esq", "cim", "dir", "bai", "sel", "str", "A", "B", "Label1",
                                     "Label2", "Label3", "Label4", "Label5", "Label6", "Label7",
                                     "Label8", "btConect", "btConfig"}));
        // The serial port comes last and is not a widget.
        QCOMPARE(form->children().last(), static_cast<QObject*>(form->porta));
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
        std::unique_ptr<TForm1> form(makeForm(keys_.keyboard));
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

        std::unique_ptr<TForm1> form(makeForm(keys_.keyboard));
        form->show();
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
        std::unique_ptr<TForm1> form(makeForm(keys_.keyboard));
        QCOMPARE(form->btConect->geometry(), QRect(16, 144, 75, 25));
        QCOMPARE(form->btConfig->geometry(), QRect(96, 144, 75, 25));
        QCOMPARE(form->btConect->text(), QStringLiteral("Conectar"));
        QCOMPARE(form->btConfig->text(), QStringLiteral("Configurações"));
        QCOMPARE(form->btConect->nextInFocusChain(), static_cast<QWidget*>(form->btConfig));
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->btConect));
        // Every caption fits its control in the window font.
        for (QPushButton* button : {form->btConect, form->btConfig}) {
            const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
            QVERIFY2(textWidth <= button->width() - 4, qPrintable(button->text()));
        }
    }

    // A steady pad must cost nothing on screen: only a real change of colour paints.
    void identicalSamplesCauseNoPainting()
    {
        RecordingKeyboard keys;
        FakeSerialDevice* fake = nullptr;
        std::unique_ptr<TForm1> form(makeForm(keys.keyboard, &fake));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->btConect->click();
        QVERIFY(form->porta->Connected());
        const QList<TShape*> shapes{form->esq, form->cim, form->dir, form->bai,
                                    form->sel, form->str, form->A,   form->B};
        // The first paint comes after the exposure, and the colours set while the window
        // was built wait for their frame: none of that may count as a change.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(shapes.begin(), shapes.end(),
                                             [](TShape* s) { return s->paintCount() > 0; }),
                                 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!RepaintPacer::pending(form.get()), 5000);
        QCoreApplication::sendPostedEvents();
        auto counts = [&] {
            QList<int> c;
            for (TShape* s : shapes)
                c << s->paintCount();
            return c;
        };
        auto sendAndWait = [&](const char* byte) {
            const std::size_t before = keys.events.size();
            fake->feed(std::string(byte, 1));
            QTRY_COMPARE(keys.events.size(), before + 8);
            QTest::qWait(5);
        };

        const QList<int> before = counts();
        for (int i = 0; i < 20; ++i)
            sendAndWait("\xFF");
        QCOMPARE(counts(), before);

        sendAndWait("\xFE");
        QTRY_COMPARE(form->A->paintCount(), before[6] + 1);
        QTest::qWait(30);
        QList<int> expected = before;
        expected[6] += 1;
        QCOMPARE(counts(), expected);
        QCOMPARE(form->A->brushColor(), clGreen);
    }

    // Shapes keep their recent looks drawn; what shows must still be the shape as it is.
    void shapeShowsWhatItIsNow_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QColor>("expected");

        const QColor background = TShape().palette().color(QPalette::Window);
        QTest::newRow("a third colour") << 0 << QPoint(16, 16) << toQColor(clBlue);
        QTest::newRow("the first colour again") << 1 << QPoint(16, 16) << toQColor(clRed);
        QTest::newRow("resized") << 2 << QPoint(50, 30) << toQColor(clRed);
        QTest::newRow("another shape") << 3 << QPoint(1, 1) << background;
    }

    void shapeShowsWhatItIsNow()
    {
        QFETCH(int, change);
        QFETCH(QPoint, probe);
        QFETCH(QColor, expected);
        TShape shape;
        shape.resize(33, 33);
        auto shown = [&] { return shape.grab().toImage(); };
        shape.setBrushColor(clRed);
        shown();
        if (change <= 1) {
            shape.setBrushColor(clGreen);
            shown();
            shape.setBrushColor(clBlue);
            if (change == 1) {
                shown();
                shape.setBrushColor(clRed);
            }
        } else if (change == 2) {
            shape.resize(60, 40);
        } else {
            shape.setShape(TShape::stEllipse);
        }
        QCOMPARE(shown().pixelColor(probe), expected);
    }

    // A flood of changes is painted once per frame, and the last colour always shows.
    void aBurstOfChangesPaintsOncePerFrame()
    {
        std::unique_ptr<TForm1> form(makeForm(keys_.keyboard));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The first paint comes after the exposure, and the colours set while the window
        // was built wait for their frame: neither is a paint of the burst.
        QTRY_VERIFY_WITH_TIMEOUT(form->A->paintCount() > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!RepaintPacer::pending(form.get()), 5000);
        QCoreApplication::sendPostedEvents();
        const int before = form->A->paintCount();
        QElapsedTimer burst;
        burst.start();
        int changes = 0;
        while (burst.elapsed() < 10) { // well inside one frame
            form->A->setBrushColor(changes++ % 2 ? clRed : clGreen);
            QCoreApplication::processEvents();
        }
        form->A->setBrushColor(clGreen);
        QTRY_VERIFY(form->A->paintCount() > before);
        QTest::qWait(3 * 16);
        QVERIFY2(form->A->paintCount() - before <= 3,
                 qPrintable(QStringLiteral("%1 paints for %2 changes")
                                .arg(form->A->paintCount() - before)
                                .arg(changes)));
        QImage shown = form->grab().toImage();
        QCOMPARE(shown.pixelColor(326, 54), toQColor(clGreen));
    }

    // The screen is built from partial repaints of kept looks; whatever changed on the
    // way, it must hold what a window painted whole in the same state shows.
    void theScreenShowsWhatAWholePaintShows_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("one indicator") << 0;
        QTest::newRow("all eight, twice") << 1;
        QTest::newRow("a caption's text") << 2;
        QTest::newRow("a caption moved off its shape") << 3;
        QTest::newRow("a caption hidden") << 4;
        QTest::newRow("a shape hidden") << 5;
        QTest::newRow("a caption's colour") << 6;
    }

    void theScreenShowsWhatAWholePaintShows()
    {
        QFETCH(int, change);
        auto apply = [&](TForm1& form) {
            auto setAll = [&](TColor color) {
                for (const ButtonRow& row : kButtonMap)
                    form.indicator(row.indicator)->setBrushColor(color);
            };
            switch (change) {
            case 0:
                form.A->setBrushColor(clGreen);
                break;
            case 1:
                setAll(clGreen);
                setAll(clRed);
                setAll(clGreen);
                break;
            case 2:
                form.Label6->setText(QStringLiteral("X"));
                break;
            case 3:
                form.Label6->move(200, 130);
                break;
            case 4:
                form.Label6->hide();
                break;
            case 5:
                form.A->hide();
                break;
            case 6:
                form.Label5->setTextColor(clBlue);
                break;
            }
        };
        std::unique_ptr<TForm1> changed(makeForm(keys_.keyboard));
        changed->show();
        QVERIFY(QTest::qWaitForWindowExposed(changed.get()));
        // Both colours drawn and kept before the change.
        for (const TColor color : {clGreen, clRed}) {
            const int painted = changed->A->paintCount();
            changed->A->setBrushColor(color);
            QTRY_VERIFY(changed->A->paintCount() > painted);
        }
        apply(*changed);

        std::unique_ptr<TForm1> fresh(makeForm(keys_.keyboard));
        apply(*fresh);
        fresh->show();
        QVERIFY(QTest::qWaitForWindowExposed(fresh.get()));

        auto screen = [](TForm1& form) {
            return form.screen()
                ->grabWindow(form.winId())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        QImage shown;
        const QImage expected = screen(*fresh);
        // Allowed its paced frame, then it must match.
        QTRY_VERIFY_WITH_TIMEOUT((shown = screen(*changed)) == expected, 5000);
        QCOMPARE(shown.size(), QSize(362, 176));
    }

    void clickErrorsShowOneBoxAndTheLoopGoesOn()
    {
        FakeSerialDevice* fake = nullptr;
        std::unique_ptr<TForm1> form(makeForm(keys_.keyboard, &fake));
        fake->script().refuse["open"] = EIO;
        form->show();

        MessageBoxWatcher watcher;
        watcher.arm();
        QTest::ignoreMessage(QtWarningMsg, "/dev/ttyS7: cannot open: Input/output error");
        form->btConect->click();
        QCOMPARE(watcher.title, QStringLiteral("tst_mainwindow"));
        QCOMPARE(watcher.text, QStringLiteral("Unable to open com port (win error code: 5)"));
        // Nothing more specific to advise, but the box names the device and the error.
        QCOMPARE(watcher.informativeText,
                 QStringLiteral("/dev/ttyS7: cannot open: Input/output error"));
        QCOMPARE(watcher.icon, QMessageBox::Critical);
        QVERIFY(watcher.modal);
        QCOMPARE(form->btConect->text(), QStringLiteral("Conectar"));

        // The loop went on: the next click works.
        fake->script().refuse.clear();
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
        std::unique_ptr<TForm1> form(makeForm(keys_.keyboard, &fake));
        fake->script().refuse["open"] = error;
        form->show();

        MessageBoxWatcher watcher;
        watcher.arm();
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
        std::unique_ptr<TForm1> form(makeForm(keys.keyboard, &fake));
        form->btConect->click();
        fake->feed(std::string(1, '\0')); // every button held
        QTRY_COMPARE(keys.keyboard.heldKeys(), std::uint8_t(0xFF));
        for (const ButtonRow& row : kButtonMap)
            QCOMPARE(form->indicator(row.indicator)->brushColor(), clGreen);

        if (hangUp) {
            QTest::ignoreMessage(QtWarningMsg, "/dev/ttyS7: the device went away (hang-up); "
                                               "waiting for it to come back");
            fake->hangUp();
        } else {
            form->btConect->click();
        }
        QTRY_COMPARE(keys.keyboard.heldKeys(), std::uint8_t(0));
        for (const ButtonRow& row : kButtonMap)
            QCOMPARE(form->indicator(row.indicator)->brushColor(), clGreen);
        if (hangUp)
            form->btConect->click();
    }

    void indicatorsTellAssistiveToolsWhatTheyShow_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("name");
        QTest::addColumn<char>("sample"); // presses this button alone
        QTest::newRow("esq") << "esq"
                             << "Left" << '\xBF';
        QTest::newRow("cim") << "cim"
                             << "Up" << '\xEF';
        QTest::newRow("dir") << "dir"
                             << "Right" << '\x7F';
        QTest::newRow("bai") << "bai"
                             << "Down" << '\xDF';
        QTest::newRow("sel") << "sel"
                             << "Select" << '\xFB';
        QTest::newRow("str") << "str"
                             << "Start" << '\xF7';
        QTest::newRow("A") << "A"
                           << "A" << '\xFE';
        QTest::newRow("B") << "B"
                           << "B" << '\xFD';
    }

    void indicatorsTellAssistiveToolsWhatTheyShow()
    {
        QFETCH(QString, shape);
        QFETCH(QString, name);
        QFETCH(char, sample);
        RecordingKeyboard keys;
        FakeSerialDevice* fake = nullptr;
        std::unique_ptr<TForm1> form(makeForm(keys.keyboard, &fake));
        form->show();
        IndicatorAccessible::listening = [] { return true; };
        IndicatorAccessible::announce = recordAnnouncement;
        g_announced.clear();
        auto restore = qScopeGuard([] {
            IndicatorAccessible::listening = &QAccessible::isActive;
            IndicatorAccessible::announce = &QAccessible::updateAccessibility;
        });

        auto* indicator = form->findChild<TShape*>(shape);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(indicator);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QCOMPARE(accessible->role(), QAccessible::CheckBox);
        QVERIFY(accessible->state().checkable);
        QVERIFY(accessible->state().readOnly);
        QVERIFY(!accessible->state().checked);

        form->btConect->click();
        // One sample at a time, so that each counts its eight events.
        auto apply = [&](char byte) {
            const std::size_t before = keys.events.size();
            fake->feed(std::string(1, byte));
            QTRY_COMPARE(keys.events.size(), before + 8);
        };
        apply(sample);
        QVERIFY(accessible->state().checked);
        apply(sample); // the same again: nothing to announce
        apply('\xFF');
        QVERIFY(!accessible->state().checked);
        QCOMPARE(g_announced, (QStringList{name + " pressed", name + " released"}));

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
        runGuarded(QStringLiteral("kestrafin"),
                   [] { throw std::runtime_error("Something broke"); });
        QCOMPARE(watcher.text, QStringLiteral("Something broke."));
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_MainWindow.moc"
