// SPDX-License-Identifier: MIT
#include "app/ApplicationTitle.h"
#include "app/CommandLine.h"
#include "app/LineCheckDialog.h"
#include "app/MappingControl.h"
#include "app/ProfileListDialog.h"
#include "app/ProfileMenu.h"
#include "app/ProfileNameDialog.h"
#include "app/Unit1.h"
#include "fixtures/pad/MapText.h"
#include "fixtures/pad/RecordingKeyboard.h"
#include "fixtures/serial/FakeSerialDevice.h"
#include "profile/MappingChoice.h"
#include "profile/Profile.h"
#include "serial/TComPort.h"
#include "support/StrictWarnings.h"

#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Collects the labels of a menu's entries in order, skipping separators, so that tests compare
// only what a user can pick. A submenu counts as one entry under its own title.
QStringList actionTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

// Returns the first entry whose text matches exactly, or null when none does. The tests call a
// method on the result at once, so they rely on the entry being there.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Answers the next message box with answer, once it shows, and remembers it.
struct BoxAnswer
{
    // The button clicked on the box. The default Ok suits boxes that only inform.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    // Filled from the box that was answered. It stays empty, and icon stays NoIcon, when no box
    // showed, and tests compare against that to prove no box appeared.
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

    // Must be called before the call that shows the box. The search is queued on the event loop
    // rather than run now, because the box only shows later inside a modal call, and that modal
    // loop is what runs the timer.
    void arm()
    {
        QTimer::singleShot(0, [this] { answerWhenShown(); });
    }
    // Looks through the top-level widgets for a visible message box, records its text and icon,
    // and clicks the chosen button, which closes it and lets the modal call return. If no box is
    // visible yet, it tries again after 10 ms until one shows.
    void answerWhenShown()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                text = box->text();
                icon = box->icon();
                // Only the first visible box found is answered on each pass.
                box->button(answer)->click();
                return;
            }
        }
        QTimer::singleShot(10, [this] { answerWhenShown(); });
    }
};

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// equal to an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the profiles folder if needed and writes json as name.json in it. A failed QVERIFY here
// returns only from this helper, so the calling test records the failure but keeps running.
void writeProfile(const QString& name, const QByteArray& json)
{
    QVERIFY(QDir().mkpath(profilesFolder()));
    QFile file(profilesFolder() + '/' + name + ".json");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
}

} // namespace

// Drives the profile menu against a real form and mapping control, with a fake serial device and a
// recording keyboard. init gives each test fresh objects, and cleanup removes the profiles folder
// so no test sees another's saved profiles.
class ProfileMenuTest : public QObject
{
    Q_OBJECT

    QTemporaryDir config_;
    // Its mapper is shared by control_ and form_, so it must outlive both.
    RecordingKeyboard keys_;
    std::unique_ptr<MappingControl> control_;
    std::unique_ptr<TForm1> form_;
    // Built on references to form_ and control_ in init, so it must not be used once cleanup has
    // reset them.
    ProfileMenu* menu_ = nullptr;

private slots:
    // XDG_CONFIG_HOME points at the temporary folder, so profiles are read and written there,
    // never in the real configuration. The order matters: control and form both take keys_.mapper,
    // and the menu takes both of them.
    void init()
    {
        // Any warning a test does not declare with ignoreMessage fails that test. This is why
        // several tests declare the offscreen platform's messages ahead of time.
        failOnUnexpectedWarnings();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        control_ = std::make_unique<MappingControl>(keys_.mapper);
        form_ = std::make_unique<TForm1>(keys_.mapper, std::make_unique<FakeSerialDevice>());
        // The last argument is the output of the start profile, which
        // theOutputFollowsTheProfileInForce expects to be in force again when no profile is.
        menu_ = new ProfileMenu(*form_, *control_, PadOutput::keys);
    }
    // Objects are reset in reverse order of creation. The folder is removed, but config_ lives for
    // the whole run, so only the profiles go.
    void cleanup()
    {
        form_.reset();
        control_.reset();
        QDir(profilesFolder()).removeRecursively();
    }

    // Saves a mapping, a port and a baud rate, then reads the profile back through resolveMapping
    // with an empty choice and only the name. Each field checked must therefore come from the
    // saved file.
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
        // The caller owns the menu built here, held in a unique_ptr so it is deleted when the test
        // ends.
        std::unique_ptr<QMenu> menu(menu_->makeMenu());
        QCOMPARE(actionTexts(menu.get()),
                 (QStringList{"Profile", "Buttons...", "Line check...", "Start at login"}));
        // The first entry is the Profile submenu: Default, the saved names, then Save as.
        QMenu* profiles = menu->actions().first()->menu();
        QCOMPARE(actionTexts(profiles), (QStringList{"Default", "jump", "Save as..."}));

        // Triggering an entry switches the mapping at once, and Default brings back the default
        // keys.
        actionNamed(profiles, "Default")->trigger();
        QVERIFY(control_->mapping().isDefaultKeys());
        actionNamed(profiles, "jump")->trigger();
        QVERIFY(control_->mapping() == mapOf("A=space"));
    }

    // Sends a keyboard context-menu event, as the menu key makes, then polls until the form's own
    // QMenu child is visible. The menu pops up through the event loop, so a plain check right
    // after sending would come too early.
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
        QCOMPARE(actionTexts(shown),
                 (QStringList{"Profile", "Buttons...", "Line check...", "Start at login"}));
        shown->close();
    }

    // Only an open line has anything to check, and one check at a time is enough.
    void theLineCheckIsForAnOpenPort()
    {
        // Menus are built afresh, so each one shows the port's state when it was built. Here the
        // port is not connected, so the entry is disabled.
        std::unique_ptr<QMenu> closed(menu_->makeMenu());
        QVERIFY(!actionNamed(closed.get(), "Line check...")->isEnabled());
        form_->porta->SetConnected(true);
        std::unique_ptr<QMenu> open(menu_->makeMenu());
        QAction* check = actionNamed(open.get(), "Line check...");
        QVERIFY(check->isEnabled());
        // The offscreen platform's word on what a real desktop does for a window.
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
        // The first trigger opens a LineCheckDialog as a child of the form. The second trigger
        // raises that same dialog, leaving exactly one.
        check->trigger();
        auto* dialog = form_->findChild<LineCheckDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
        check->trigger();
        QCOMPARE(form_->findChildren<LineCheckDialog*>().size(), 1);
        dialog->close();
        // After close the dialog leaves the form's children only once the event loop has run, so
        // the check polls.
        QTRY_VERIFY(!form_->findChild<LineCheckDialog*>());
    }

    // Each row gives the button to press on the question and whether the file on disk is then
    // replaced.
    void savingOverANameAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("yes replaces it") << int(QMessageBox::Yes) << true;
        QTest::newRow("no keeps the old one") << int(QMessageBox::No) << false;
    }
    // Saves "old", changes the mapping, then saves under the same name again, which must ask
    // first. On No, saveAs returns false and the file keeps its earlier bytes, still holding
    // space. On Yes it returns true and the file holds Return.
    void savingOverANameAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        QString error;
        QVERIFY(control_->apply(mapOf("A=space"), error));
        QVERIFY(menu_->saveAs(QStringLiteral("old")));
        const QString path = profilesFolder() + "/old.json";
        const QByteArray before = readAll(path);
        QVERIFY(control_->apply(mapOf("A=Return"), error));

        // Armed just before saveAs, because saveAs blocks in the box's modal loop and that is
        // where the timer fires.
        BoxAnswer box;
        box.answer = QMessageBox::StandardButton(answer);
        box.arm();
        QCOMPARE(menu_->saveAs(QStringLiteral("old")), replaced);
        QCOMPARE(box.text, QStringLiteral("Replace profile \"old\"?"));
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(readAll(path) == before, !replaced);
        QVERIFY(readAll(path).contains(replaced ? "Return" : "space"));
    }

    void theNameDialogRefusesWhatCannotBeSaved_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("problem"); // empty: saved as saved
        QTest::addColumn<QString>("file");    // in the profiles folder
        // Shared by the new-line and tab rows.
        const QString control = "A profile name may not contain a control character (a new "
                                "line, a tab)";
        QTest::newRow("a new line") << "one\ntwo" << control << "";
        QTest::newRow("a tab") << "one\ttwo" << control << "";
        QTest::newRow("a slash") << "one/two"
                                 << "A profile name may not contain a slash"
                                 << "";
        QTest::newRow("dot") << "."
                             << "A profile name may not begin with a dot"
                             << "";
        QTest::newRow("dot dot") << ".."
                                 << "A profile name may not begin with a dot"
                                 << "";
        // 251 characters plus ".json" make 256 bytes, one over the 255-byte limit.
        QTest::newRow("too long for a file name")
            << QString(251, 'n')
            << "The name is too long for a file name: at most 255 bytes with \".json\", and "
               "this one has 256"
            << "";
        // Each é takes two bytes in UTF-8: 126 × 2 + 1 + 5 = 258 bytes from 127 characters. The
        // limit counts bytes, not characters.
        QTest::newRow("too long in UTF-8") << QString(126, QChar(0xe9)) + "n"
                                           << "The name is too long for a file name: at most "
                                              "255 bytes with \".json\", and this one has 258"
                                           << "";
        // 250 + 5 = 255 bytes, exactly the limit, so it is saved.
        QTest::newRow("the longest that fits") << QString(250, 'n') << "" << QString(250, 'n');
        // A typed ".json" is taken as the extension, so the file is x.json and the profile is x.
        QTest::newRow("ending in .json, not added twice") << "x.json"
                                                          << ""
                                                          << "x";
        // Spaces around the name are trimmed before it is checked and saved.
        QTest::newRow("spaces around are dropped") << "  nes "
                                                   << ""
                                                   << "nes";
    }
    // The dialog checks the name as it is typed: it shows the problem and disables OK exactly when
    // there is one. saveAs is then given the raw typed text and must agree. Its box shows the same
    // words with a full stop, and the box is armed only on problem rows, so on the other rows the
    // empty text proves no box appeared.
    void theNameDialogRefusesWhatCannotBeSaved()
    {
        QFETCH(QString, typed);
        QFETCH(QString, problem);
        QFETCH(QString, file);
        ProfileNameDialog dialog(form_.get());
        dialog.name->setText(typed);
        QCOMPARE(dialog.problem->text(), problem);
        QCOMPARE(dialog.buttonBox->button(QDialogButtonBox::Ok)->isEnabled(), problem.isEmpty());

        // saveAs itself holds to the same rule, with the same words in a box.
        BoxAnswer box;
        if (!problem.isEmpty())
            box.arm();
        QCOMPARE(menu_->saveAs(typed), problem.isEmpty());
        QCOMPARE(box.text, problem.isEmpty() ? QString() : withFullStop(problem));
        // Only files are listed, so the check sees exactly the one saved profile or none.
        const QStringList saved = QDir(profilesFolder()).entryList(QDir::Files);
        QCOMPARE(saved, file.isEmpty() ? QStringList() : QStringList{file + ".json"});
        if (!file.isEmpty()) {
            // Chosen again by name, and from the menu.
            QCOMPARE(savedProfileNames(), QStringList{file});
            // The trimmed name, with no extension, is the one both the list and useProfile know it
            // by.
            QVERIFY(menu_->useProfile(file));
        }
    }

    void choosingAProfileAppliesAllOfIt_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("port");    // in force afterwards
        QTest::addColumn<QString>("baud");    // as the setup dialog shows it
        QTest::addColumn<QString>("opened");  // the device opened last
        QTest::addColumn<QString>("message"); // the error box, if any
        // A profile with all three parts: buttons, port and line.
        const QByteArray all = R"({"buttons": {"A": "Return"}, "port": "/dev/ttyUSB7",
                                   "line": {"baud": 57600, "parity": "even"}})";
        QTest::newRow("port and line, disconnected") << all << false << "/dev/ttyUSB7"
                                                     << "57600"
                                                     << ""
                                                     << "";
        // Connected before the switch: the open port is closed and the profile's port is opened in
        // its place.
        QTest::newRow("port and line: the open port gives way to the profile's")
            << all << true << "/dev/ttyUSB7"
            << "57600"
            << "/dev/ttyUSB7"
            << "";
        // With no port or line, the form's COM8 stays in force under that name, while the device
        // opened for it is /dev/ttyS7, and the baud rate stays at 9600.
        QTest::newRow("buttons alone keep the port and line")
            << QByteArray(R"({"buttons": {"A": "Return"}})") << true << "COM8"
            << "9600"
            << "/dev/ttyS7"
            << "";
        // The open is refused: useProfile returns false with a box, yet the mapping, port and line
        // are still taken.
        QTest::newRow("the profile's port refuses to open")
            << all << true << "/dev/ttyUSB7"
            << "57600"
            << ""
            << "Unable to open com port (win error code: 13)";
    }
    // Replaces the form from init with one whose fake device script is kept, so an open can be
    // refused and the opened path read. The menu is rebuilt because the old one refers to the old
    // form.
    void choosingAProfileAppliesAllOfIt()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, connected);
        QFETCH(QString, port);
        QFETCH(QString, baud);
        QFETCH(QString, opened);
        QFETCH(QString, message);
        auto device = std::make_unique<FakeSerialDevice>();
        const std::shared_ptr<FakeSerialDevice::Script> script = device->shared();
        form_ = std::make_unique<TForm1>(keys_.mapper, std::move(device));
        menu_ = new ProfileMenu(*form_, *control_, PadOutput::keys);
        if (connected)
            form_->btConect->click();
        writeProfile("racer", json);

        BoxAnswer box;
        if (!message.isEmpty()) {
            // Makes the fake's next open fail with EACCES. The port then logs a permission
            // warning, which must be declared.
            script->refuse["open"] = EACCES;
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^/dev/ttyUSB7: permission denied"));
            box.arm();
        }
        // True only when no box is expected. The checks that follow hold for every row, including
        // the failing one.
        QCOMPARE(menu_->useProfile("racer"), message.isEmpty());
        QCOMPARE(box.text, message);
        QVERIFY(control_->mapping() == mapOf("A=Return"));
        QCOMPARE(form_->porta->Port(), port);
        // Only when the port was open and the switch succeeded was a device opened last to
        // compare.
        if (message.isEmpty() && connected)
            QCOMPARE(QString::fromStdString(script->openedPath), opened);

        // The setup dialog opens on what is in force now.
        QTemporaryDir noPorts;
        // Points both port lists at an empty folder, so the setup dialog lists no ports and reads
        // nothing from the machine.
        form_->sysClassTty = noPorts.path();
        form_->serialById = noPorts.path();
        QString shownBaud, shownParity;
        // btConfigClick blocks in the modal setup dialog, so this runs inside it: it reads the
        // baud and parity lists, then cancels so btConfigClick returns.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            shownBaud = dialog->findChild<QComboBox*>("Combo2")->currentText();
            shownParity = dialog->findChild<QComboBox*>("Combo5")->currentText();
            dialog->findChild<QPushButton*>("cancelButton")->click();
        });
        form_->btConfigClick();
        QCOMPARE(shownBaud, baud);
        // Only the full profile sets even parity. Every other row keeps the default, None.
        QCOMPARE(shownParity, baud == "57600" ? QStringLiteral("Even") : QStringLiteral("None"));
        // Left closed so the form goes away with no open port.
        if (form_->porta->Connected())
            form_->btConect->click();
    }

    // A followed window's profile brings its output: "Save as..." keeps it, and back at
    // the start profile the start's output is in force again.
    void theOutputFollowsTheProfileInForce()
    {
        // showProfileInForce with a path and gamepad puts that profile in force, as a followed
        // window does.
        writeProfile("racer", R"({"output": "gamepad", "buttons": {"A": "Return"}})");
        menu_->showProfileInForce(profilePath("racer"), PadOutput::gamepad);
        // The copy is written with the output of the profile in force, gamepad, not with the
        // start's keys.
        QVERIFY(menu_->saveAs(QStringLiteral("copy")));
        QString error;
        const std::optional<Profile> saved = loadProfile(profilePath("copy"), error);
        QVERIFY2(saved, qPrintable(error));
        QCOMPARE(saved->output, PadOutput::gamepad);
        // An empty path returns to the start profile and its keys output.
        menu_->showProfileInForce(QString(), PadOutput::keys);
        QCOMPARE(menu_->outputInForce(), PadOutput::keys);
    }

    void hundredsOfProfilesStayUsable()
    {
        // The 300 files get modification times one second apart starting here, so game299 gets
        // start plus 299 seconds, and all of them stay before now.
        const QDateTime start = QDateTime::currentDateTime().addDays(-1);
        for (int i = 0; i < 300; ++i) {
            // Padded to three digits, so 42 gives game042.
            const QString name = QStringLiteral("game%1").arg(i, 3, 10, QLatin1Char('0'));
            // Only game042 holds a mapping, so the mapping in force afterwards shows which profile
            // was picked.
            writeProfile(name, i == 42 ? R"({"buttons": {"B": "Tab"}})" : "{}");
            QFile file(profilesFolder() + '/' + name + ".json");
            // setFileTime needs the file open, so it is opened again here.
            QVERIFY(file.open(QIODevice::ReadWrite));
            // game299 is the newest: the most recently saved come first.
            QVERIFY(file.setFileTime(start.addSecs(i), QFileDevice::FileModificationTime));
        }
        std::unique_ptr<QMenu> menu(menu_->makeMenu());
        QMenu* profiles = menu->actions().first()->menu();
        QStringList expected{"Default"};
        // No padding is needed, since 290 to 299 already have three digits.
        for (int i = 299; i >= 290; --i)
            expected << QStringLiteral("game%1").arg(i);
        expected << "More..."
                 << "Save as...";
        QCOMPARE(actionTexts(profiles), expected);

        QStringList shown;
        // The list dialog is modal, so this runs inside trigger: it types the search, collects the
        // rows left unhidden, and presses Return to pick the one shown.
        QTimer::singleShot(0, [&shown] {
            auto* list = qobject_cast<ProfileListDialog*>(QApplication::activeModalWidget());
            if (!list)
                return;
            QTest::keyClicks(list->search, "042");
            for (int i = 0; i < list->list->count(); ++i) {
                if (!list->list->item(i)->isHidden())
                    shown << list->list->item(i)->text();
            }
            QTest::keyClick(list->search, Qt::Key_Return);
        });
        actionNamed(profiles, "More...")->trigger();
        // Of the 300 names, only game042 contains "042".
        QCOMPARE(shown, QStringList{"game042"});
        QVERIFY(control_->mapping() == mapOf("B=Tab"));
    }

    void aProfileThatIsNoFileGivesABox_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // %1 for the path
        QTest::newRow("a link to /dev/zero") << "zero"
                                             << "%1: is a character device, not a profile file.";
        QTest::newRow("a FIFO") << "fifo"
                                << "%1: is a FIFO, not a profile file.";
    }
    // A profile path that is not a regular file gives a Critical box naming it, and useProfile
    // returns false.
    void aProfileThatIsNoFileGivesABox()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QString error;
        QVERIFY(control_->apply(mapOf("A=space"), error));
        QVERIFY(QDir().mkpath(profilesFolder()));
        const QString path = profilesFolder() + "/odd.json";
        // The entry at odd.json is either a symbolic link to a character device or a FIFO made
        // with owner-only permissions.
        if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", path));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        BoxAnswer box;
        box.arm();
        QVERIFY(!menu_->useProfile("odd"));
        QCOMPARE(box.text, message.arg(path));
        QCOMPARE(box.icon, QMessageBox::Critical);
        // The mapping from before is still in force, so nothing from the odd entry was applied.
        QVERIFY(control_->mapping() == mapOf("A=space"));
    }

    // A plain file at the profiles folder's path makes listing fail. The submenu then shows the
    // reason as a disabled entry between Default and Save as.
    void anUnreadableFolderIsSaidInTheMenu()
    {
        // The parent is created first so that the file below can be made at the profiles folder's
        // own path.
        QVERIFY(QDir().mkpath(config_.path() + "/kestrafin"));
        QFile blocker(profilesFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        std::unique_ptr<QMenu> menu(menu_->makeMenu());
        QMenu* profiles = menu->actions().first()->menu();
        const QString why =
            "Cannot read the profiles folder " + profilesFolder() + ": Not a directory";
        QCOMPARE(actionTexts(profiles), (QStringList{"Default", why, "Save as..."}));
        QVERIFY(!actionNamed(profiles, why)->isEnabled());
        // Removed here, so later tests can create the folder again.
        blocker.remove();
    }

    void anUnwritableFolderGivesABoxAndLosesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("a file where the folder goes")
            << "mine"
            << "Cannot create the folder %1. Check that it can be written, or save the "
               "profile elsewhere.";
        // A name with slashes is refused for the slash, before anything is done about the folder.
        QTest::newRow("a path for a name") << "../../elsewhere"
                                           << "A profile name may not contain a slash.";
    }
    // A file with content sits where the folder goes. In both rows saveAs fails, a box says why,
    // and the file's bytes are left as they were.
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
        // Runs once, inside saveAs's modal loop, and accepts whatever box is visible then. Unlike
        // BoxAnswer, it does not try again.
        QTimer::singleShot(0, [&text] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    text = box->text();
                    box->accept();
                }
            }
        });
        QVERIFY(!menu_->saveAs(name));
        // replace is used rather than arg, because the second message has no %1, and arg would
        // then print a warning that fails the test.
        QCOMPARE(text, QString(message).replace(QStringLiteral("%1"), profilesFolder()));
        QVERIFY(blocker.open(QIODevice::ReadOnly));
        QCOMPARE(blocker.readAll(), QByteArray("in the way"));
        blocker.remove();
    }
};

QTEST_MAIN(ProfileMenuTest)
#include "tst_ProfileMenu.moc"
