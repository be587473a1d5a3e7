// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"
#include "app/LineCheckDialog.h"
#include "app/MappingControl.h"
#include "app/ProfileMenu.h"
#include "app/Unit1.h"
#include "fixtures/pad/MapText.h"
#include "fixtures/pad/RecordingKeyboard.h"
#include "fixtures/serial/FakeSerialDevice.h"
#include "profile/MappingChoice.h"
#include "profile/Profile.h"
#include "serial/TComPort.h"
#include "support/StrictWarnings.h"

#include <QMenu>
#include <QMessageBox>
#include <QtTest>

namespace {

QStringList actionTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class ProfileMenuTest : public QObject
{
    Q_OBJECT

    QTemporaryDir config_;
    RecordingKeyboard keys_;
    std::unique_ptr<MappingControl> control_;
    std::unique_ptr<TForm1> form_;
    ProfileMenu* menu_ = nullptr;

private slots:
    void init()
    {
        failOnUnexpectedWarnings();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        control_ = std::make_unique<MappingControl>(keys_.mapper);
        form_ = std::make_unique<TForm1>(keys_.mapper, std::make_unique<FakeSerialDevice>());
        menu_ = new ProfileMenu(*form_, *control_, PadOutput::keys);
    }
    void cleanup()
    {
        form_.reset();
        control_.reset();
        QDir(profilesFolder()).removeRecursively();
    }

    void aSavedProfileStartsTheNextRun()
    {
        QString error;
        QVERIFY(control_->apply(mapOf("A=Return,Start=x@5,Select=none"), error));
        form_->porta->SetPort(QStringLiteral("/dev/ttyUSB7"));
        form_->porta->SetBaudRate(br57600);
        QVERIFY(menu_->saveAs(QStringLiteral("racer")));

        // As `kestrafin --profile racer` reads it.
        const auto options =
            resolveMapping(MappingChoice(), QStringLiteral("racer"), {}, QString(), error);
        QVERIFY2(options, qPrintable(error));
        QVERIFY(options->mapping == control_->mapping());
        QCOMPARE(options->port, QStringLiteral("/dev/ttyUSB7"));
        QVERIFY(options->line && options->line->BaudRate == br57600);
    }

    void theMenuSwitchesProfiles()
    {
        QString error;
        QVERIFY(control_->apply(mapOf("A=space"), error));
        QVERIFY(menu_->saveAs(QStringLiteral("jump")));
        std::unique_ptr<QMenu> menu(menu_->makeMenu());
        QCOMPARE(actionTexts(menu.get()), (QStringList{"Profile", "Buttons...", "Line check..."}));
        QMenu* profiles = menu->actions().first()->menu();
        QCOMPARE(actionTexts(profiles), (QStringList{"Default", "jump", "Save as..."}));

        actionNamed(profiles, "Default")->trigger();
        QVERIFY(control_->mapping().isDefaultKeys());
        actionNamed(profiles, "jump")->trigger();
        QVERIFY(control_->mapping() == mapOf("A=space"));
    }

    void theMenuKeyOpensIt()
    {
        form_->show();
        // The offscreen platform's word on what a real desktop does for a menu.
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support grabbing the keyboard");
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10),
                                form_->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(form_.get(), &event);
        QMenu* shown = nullptr;
        QTRY_VERIFY((shown = form_->findChild<QMenu*>()) && shown->isVisible());
        QCOMPARE(actionTexts(shown), (QStringList{"Profile", "Buttons...", "Line check..."}));
        shown->close();
    }

    // Only an open line has anything to check, and one check at a time is enough.
    void theLineCheckIsForAnOpenPort()
    {
        std::unique_ptr<QMenu> closed(menu_->makeMenu());
        QVERIFY(!actionNamed(closed.get(), "Line check...")->isEnabled());
        form_->porta->SetConnected(true);
        std::unique_ptr<QMenu> open(menu_->makeMenu());
        QAction* check = actionNamed(open.get(), "Line check...");
        QVERIFY(check->isEnabled());
        // The offscreen platform's word on what a real desktop does for a window.
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
        check->trigger();
        auto* dialog = form_->findChild<LineCheckDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
        check->trigger();
        QCOMPARE(form_->findChildren<LineCheckDialog*>().size(), 1);
        dialog->close();
        QTRY_VERIFY(!form_->findChild<LineCheckDialog*>());
    }

    void anUnwritableFolderGivesABoxAndLosesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("a file where the folder goes")
            << "mine"
            << "Cannot create the folder %1. Check that it can be written, or save the "
               "profile elsewhere.";
        QTest::newRow("a path for a name")
            << "../../elsewhere"
            << "A profile name may not contain a slash or begin with a dot.";
    }
    void anUnwritableFolderGivesABoxAndLosesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QVERIFY(QDir().mkpath(config_.path() + "/kestrafin"));
        QFile blocker(profilesFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("in the way");
        blocker.close();
        QString text;
        QTimer::singleShot(0, [&text] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    text = box->text();
                    box->accept();
                }
            }
        });
        QVERIFY(!menu_->saveAs(name));
        QCOMPARE(text, QString(message).replace(QStringLiteral("%1"), profilesFolder()));
        QVERIFY(blocker.open(QIODevice::ReadOnly));
        QCOMPARE(blocker.readAll(), QByteArray("in the way"));
        blocker.remove();
    }
};

QTEST_MAIN(ProfileMenuTest)
#include "tst_ProfileMenu.moc"
