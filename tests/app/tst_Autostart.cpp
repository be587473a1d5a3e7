// SPDX-License-Identifier: MIT
// The start at login is one file in the user's autostart folder: its Exec line repeats
// the run quoted as the Desktop Entry format says, desktop-file-validate takes
// it, and turning it off removes it or, over a system entry, hides that one.
#include "app/AutostartEntry.h"
#include "app/MappingControl.h"
#include "app/ProfileMenu.h"
#include "app/Unit1.h"
#include "fixtures/pad/RecordingKeyboard.h"
#include "fixtures/serial/FakeSerialDevice.h"
#include "profile/Profile.h"
#include "serial/PortName.h"
#include "serial/TComPort.h"
#include "support/StrictWarnings.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file that cannot be opened reads as an empty array, so checks on a missing entry just compare
// against nothing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folders are made first. A failing QVERIFY here records the failure but returns only
// from this helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& text)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Finds the menu entry by its exact text; null when the menu has no such entry.
QAction* startAtLogin(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Start at login"))
            return action;
    }
    return nullptr;
}

// The text of the next message box to show, which it then closes.
struct BoxText
{
    // Stays empty until a box has been seen.
    QString text;

    // Call this before the action that shows the box: the zero-delay timer can only fire once
    // control is back in an event loop, by which time the box is up.
    void arm()
    {
        QTimer::singleShot(0, [this] { closeWhenShown(); });
    }
    // Closes the first visible message box among the top-level widgets after keeping its text;
    // with no box yet, it tries again every 10 ms.
    void closeWhenShown()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                text = box->text();
                box->close();
                return;
            }
        }
        QTimer::singleShot(10, [this] { closeWhenShown(); });
    }
};

// Stands in the role of a system-wide entry in the tests that put one under the system folder.
const QByteArray kSystemEntry = "[Desktop Entry]\nType=Application\nName=Kestrafin\n"
                                "Exec=kestrafin --hidden\n";

} // namespace

class AutostartTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    // Both the user's and the system's autostart folders lie inside the temporary folder, so no
    // test reaches the real ones.
    AutostartPlaces places_;

private slots:
    // Runs before each test: the temporary folder is emptied, so every test starts with no entries
    // and no profiles.
    void init()
    {
        failOnUnexpectedWarnings();
        places_ = {dir_.path() + "/config/autostart", dir_.path() + "/etc/xdg/autostart"};
        QDir(dir_.path()).removeRecursively();
    }

    // Options follow the base in a fixed order, --auto, --profile, then --port. An argument is
    // quoted only when it holds a space or a reserved character. Inside quotes, a quote, a dollar
    // or a backtick gets a backslash, and every backslash is then doubled again for the file's
    // string escaping. A percent is doubled even unquoted.
    void execLine_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("follow");
        QTest::addColumn<QString>("exec");
        const QString base = "kestrafin --hidden --connect";
        QTest::newRow("nothing in force") << ""
                                          << "" << false << base;
        QTest::newRow("follow") << ""
                                << "" << true << base + " --auto";
        QTest::newRow("profile") << "racer"
                                 << "" << false << base + " --profile racer";
        QTest::newRow("port") << ""
                              << "/dev/ttyUSB0" << false << base + " --port /dev/ttyUSB0";
        QTest::newRow("all") << "racer"
                             << "COM3" << true << base + " --auto --profile racer --port COM3";
        QTest::newRow("space is quoted") << "two words"
                                         << "" << false << base + " --profile \"two words\"";
        // Traced for the quote: a"b becomes a\"b inside the quotes, and doubling that backslash
        // gives a\\"b in the file.
        QTest::newRow("quote, dollar and backtick escaped")
            << "a\"b$c`d"
            << "" << false << base + " --profile \"a\\\\\"b\\\\$c\\\\`d\"";
        // One backslash becomes two for the quoted argument and four once those are doubled for
        // the file.
        QTest::newRow("backslash escaped twice")
            << "a\\b"
            << "" << false << base + " --profile \"a\\\\\\\\b\"";
        QTest::newRow("percent doubled") << "100%"
                                         << "" << false << base + " --profile 100%%";
        QTest::newRow("reserved characters quoted")
            << "a;b"
            << "/dev/my(pad)" << false << base + " --profile \"a;b\" --port \"/dev/my(pad)\"";
        QTest::newRow("path outside the folder")
            << "/home/u/pads/x.json"
            << "" << false << base + " --profile /home/u/pads/x.json";
        QTest::newRow("UTF-8 port") << ""
                                    << "/dev/pad-é" << false << base + " --port /dev/pad-é";
    }
    // A command line that can be built also leaves error empty.
    void execLine()
    {
        QFETCH(QString, profile);
        QFETCH(QString, port);
        QFETCH(bool, follow);
        QFETCH(QString, exec);
        QString error;
        QCOMPARE(autostartExec({profile, port, follow}, error), std::optional<QString>(exec));
        QVERIFY(error.isEmpty());
    }

    // A port name with a byte that is not valid UTF-8 cannot go on the Exec line: building it
    // fails with an error that mentions the profile, and turning autostart on writes no file.
    void aPortThatIsNotUtf8IsRefused()
    {
        QString error;
        const QString port = portNameFromBytes("/dev/pad\xff");
        QCOMPARE(autostartExec({{}, port, false}, error), std::nullopt);
        QVERIFY(error.contains("profile"));
        QVERIFY(!setAutostart(places_, true, {{}, port, false}, error));
        QVERIFY(!QFileInfo::exists(places_.userFile()));
    }

    void theEntryWrittenIsValid_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("systemEntry");
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << "a \"quoted\" $name\\" << false << true;
        QTest::newRow("off over a system entry") << "" << true << false;
    }
    // The validator must print nothing at all, warnings included, and exit with 0. The port's
    // space also exercises quoting. The second row checks the hiding entry that turning autostart
    // off writes over a system entry.
    void theEntryWrittenIsValid()
    {
        QFETCH(QString, profile);
        QFETCH(bool, systemEntry);
        QFETCH(bool, on);
        if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
            QSKIP("desktop-file-validate is not installed (desktop-file-utils)");
        if (systemEntry)
            writeFile(places_.systemFile(), kSystemEntry);
        QString error;
        QVERIFY2(setAutostart(places_, on, {profile, "/dev/tty USB0", false}, error),
                 qPrintable(error));
        QProcess validate;
        validate.start("desktop-file-validate", {places_.userFile()});
        QVERIFY(validate.waitForFinished(60000));
        QCOMPARE(validate.readAll() + validate.readAllStandardError(), QByteArray());
        QCOMPARE(validate.exitCode(), 0);
    }

    // Pins the file byte for byte, TryExec and the GNOME switch included, and the folder listing,
    // hidden files included, must show that one file and no leftovers.
    void writesExactlyTheEntry()
    {
        QString error;
        QVERIFY(setAutostart(places_, true, {"racer", {}, false}, error));
        QCOMPARE(readAll(places_.userFile()),
                 QByteArray("[Desktop Entry]\nType=Application\nName=Kestrafin\n"
                            "Exec=kestrafin --hidden --connect --profile racer\n"
                            "TryExec=kestrafin\nX-GNOME-Autostart-enabled=true\n"));
        QCOMPARE(QDir(places_.userFolder)
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"org.orrendal.Kestrafin.desktop"});
        QVERIFY(autostartEnabled(places_));
    }

    void turningOff_data()
    {
        QTest::addColumn<bool>("systemEntry");
        QTest::newRow("without a system entry: removed") << false;
        QTest::newRow("over a system entry: hidden") << true;
    }
    // Turning off without a system entry removes the user's file. Over one, the user's file is
    // kept with Hidden=true, and the system file stays exactly as written.
    void turningOff()
    {
        QFETCH(bool, systemEntry);
        if (systemEntry)
            writeFile(places_.systemFile(), kSystemEntry);
        QString error;
        QVERIFY(setAutostart(places_, true, {}, error));
        QVERIFY(autostartEnabled(places_));
        QVERIFY(setAutostart(places_, false, {}, error));
        QVERIFY(!autostartEnabled(places_));
        QCOMPARE(QFileInfo::exists(places_.userFile()), systemEntry);
        if (systemEntry) {
            QVERIFY(readAll(places_.userFile()).contains("\nHidden=true\n"));
            QCOMPARE(readAll(places_.systemFile()), kSystemEntry);
        }
    }

    // The user's file overrides the system's when both exist. GNOME's own switch turns an entry
    // off too. Hidden counts only in the [Desktop Entry] group.
    void stateIsReadFromTheFiles_data()
    {
        QTest::addColumn<QByteArray>("user");   // empty: none
        QTest::addColumn<QByteArray>("system"); // empty: none
        QTest::addColumn<bool>("enabled");
        const QByteArray entry = kSystemEntry;
        QTest::newRow("none") << QByteArray() << QByteArray() << false;
        QTest::newRow("user entry") << entry << QByteArray() << true;
        QTest::newRow("system entry alone") << QByteArray() << entry << true;
        QTest::newRow("user hides the system's") << entry + "Hidden=true\n" << entry << false;
        QTest::newRow("switched off by GNOME's settings")
            << entry + "X-GNOME-Autostart-enabled=false\n"
            << QByteArray() << false;
        QTest::newRow("Hidden in another group counts for nothing")
            << entry + "[Desktop Action x]\nHidden=true\n"
            << QByteArray() << true;
    }
    void stateIsReadFromTheFiles()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, system);
        QFETCH(bool, enabled);
        if (!user.isEmpty())
            writeFile(places_.userFile(), user);
        if (!system.isEmpty())
            writeFile(places_.systemFile(), system);
        QCOMPARE(autostartEnabled(places_), enabled);
    }

    // The menu's entry: what a login start would repeat, and its state read back from
    // the file each time the menu opens.
    void theMenuEntryFollowsTheFile()
    {
        // Set before the form and the menu are made, pointing the user's configuration home into
        // the temporary folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path() + "/config"));
        RecordingKeyboard keys;
        MappingControl control(keys.mapper);
        TForm1 form(keys.mapper, std::make_unique<FakeSerialDevice>());
        auto* menu = new ProfileMenu(form, control, PadOutput::keys);
        menu->autostartPlaces = places_;
        QVERIFY(QDir().mkpath(profilesFolder()));
        writeFile(profilesFolder() + "/racer.json",
                  R"({"buttons": {"A": "Return"}, "port": "/dev/ttyUSB3"})");
        menu->setStartProfile(profilesFolder() + "/racer.json");
        // The port in force now equals the profile's own port, which is why the first Exec line
        // carries no --port.
        form.porta->SetPort("/dev/ttyUSB3"); // as the start puts the profile's port in force

        // Each menu is built afresh and reads the entry's state at that moment, so every check
        // below uses a new menu.
        std::unique_ptr<QMenu> first(menu->makeMenu());
        QVERIFY(!startAtLogin(first.get())->isChecked());
        startAtLogin(first.get())->trigger();
        // The profile's own port needs no --port.
        QVERIFY(readAll(places_.userFile())
                    .contains("Exec=kestrafin --hidden --connect "
                              "--profile racer\n"));
        std::unique_ptr<QMenu> second(menu->makeMenu());
        QVERIFY(startAtLogin(second.get())->isChecked());

        // The port changes while autostart is on; turning it off and on again writes the new port,
        // as it now differs from the profile's.
        form.porta->SetPort("/dev/ttyACM0");
        startAtLogin(second.get())->trigger(); // off
        QVERIFY(!QFileInfo::exists(places_.userFile()));
        std::unique_ptr<QMenu> third(menu->makeMenu());
        startAtLogin(third.get())->trigger(); // on again, another port in force
        QVERIFY(readAll(places_.userFile()).contains("--profile racer --port /dev/ttyACM0\n"));

        // Removed behind the program's back, by a desktop's settings: the menu says so.
        QVERIFY(QFile::remove(places_.userFile()));
        std::unique_ptr<QMenu> fourth(menu->makeMenu());
        QVERIFY(!startAtLogin(fourth.get())->isChecked());

        // The refusal shows a message box, so the box catcher is armed first; no file may be
        // written, and the box's text must give both the cause and the profile.
        form.porta->SetPort(portNameFromBytes("/dev/pad\xff"));
        BoxText box;
        box.arm();
        startAtLogin(fourth.get())->trigger();
        QVERIFY(!QFileInfo::exists(places_.userFile()));
        QVERIFY2(box.text.contains("not UTF-8") && box.text.contains("profile"),
                 qPrintable(box.text));
        // Removes the profile this test wrote under the configuration home.
        QDir(profilesFolder()).removeRecursively();
    }
};

// A full QApplication is needed, since the form, menus and message boxes are widgets.
QTEST_MAIN(AutostartTest)
#include "tst_Autostart.moc"
