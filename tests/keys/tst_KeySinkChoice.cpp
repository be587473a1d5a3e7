// SPDX-License-Identifier: MIT
#include "keys/KeySinkChoice.h"
#include "keys/UinputDevice.h"
#include "keys/UinputKeySink.h"
#include "support/StrictWarnings.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

// Lets QTest data columns and QFETCH carry these enum values directly.
Q_DECLARE_METATYPE(KeysOption)
Q_DECLARE_METATYPE(KeySinkKind)

class KeySinkChoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    // Each row gives the session facts one at a time, and the kind of sink the choice must give
    // for them.
    void choosesTheSink_data()
    {
        QTest::addColumn<KeysOption>("option");
        QTest::addColumn<bool>("waylandDisplay");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<bool>("xDisplay");
        QTest::addColumn<bool>("uinputOpens");
        QTest::addColumn<KeySinkKind>("expected");

        // Short names keep each row on one line.
        const auto a = KeysOption::automatic;
        const auto x = KeySinkKind::xtest;
        const auto u = KeySinkKind::uinput;
        // An X11 desktop keeps XTest even where uinput would open: it types the letter
        // of the user's layout.
        QTest::newRow("auto, X11 session, uinput usable")
            << a << false << QByteArray("x11") << true << true << x;
        // With no uinput the X11 desktop still gets XTest, as it does when uinput would open.
        QTest::newRow("auto, X11 session, no uinput")
            << a << false << QByteArray("x11") << true << false << x;
        QTest::newRow("auto, Wayland with XWayland, uinput usable")
            << a << true << QByteArray("wayland") << true << true << u;
        // XWayland programs still see XTest, which is better than nothing.
        QTest::newRow("auto, Wayland with XWayland, uinput refused")
            << a << true << QByteArray("wayland") << true << false << x;
        // An empty session type with WAYLAND_DISPLAY set is still enough to pick uinput.
        QTest::newRow("auto, WAYLAND_DISPLAY alone marks Wayland")
            << a << true << QByteArray() << true << true << u;
        // Started from a unit or a terminal that lost WAYLAND_DISPLAY.
        QTest::newRow("auto, session type alone marks Wayland")
            << a << false << QByteArray("wayland") << true << true << u;
        // No X display at all: uinput is the only sink that can reach the console.
        QTest::newRow("auto, console, uinput usable")
            << a << false << QByteArray("tty") << false << true << u;
        // Without uinput the choice falls back to XTest even though no X display is set; the row
        // expects that kind, not a refusal.
        QTest::newRow("auto, console, no uinput")
            << a << false << QByteArray("tty") << false << false << x;
        // A session type that is neither x11 nor wayland, with an X display, is read as X: XTest,
        // though uinput opens.
        QTest::newRow("auto, other session type with X display")
            << a << false << QByteArray("mir") << true << true << x;
        // A forced option outranks every fact: x11 keeps XTest on Wayland with uinput usable.
        QTest::newRow("x11 forced on Wayland")
            << KeysOption::x11 << true << QByteArray("wayland") << true << true << x;
        // A forced choice that cannot work is reported, never swapped silently.
        QTest::newRow("uinput forced on X11 without uinput")
            << KeysOption::uinput << false << QByteArray("x11") << true << false << u;
    }

    // Copies the row into SessionFacts and compares the one kind chooseKeySink returns.
    void choosesTheSink()
    {
        QFETCH(KeysOption, option);
        QFETCH(bool, waylandDisplay);
        QFETCH(QByteArray, sessionType);
        QFETCH(bool, xDisplay);
        QFETCH(bool, uinputOpens);
        QFETCH(KeySinkKind, expected);

        SessionFacts facts;
        facts.waylandDisplaySet = waylandDisplay;
        // The view points into the fetched QByteArray, which outlives the call; an empty array
        // gives an empty view of size 0.
        facts.sessionType =
            std::string_view(sessionType.constData(), static_cast<std::size_t>(sessionType.size()));
        facts.xDisplaySet = xDisplay;
        facts.uinputOpens = uinputOpens;
        QCOMPARE(chooseKeySink(option, facts), expected);
    }

    // The expected value is an int so that a refusal can be -1, a value no KeysOption has.
    void readsTheOption_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expected"); // -1: refused

        QTest::newRow("auto") << QByteArray("auto") << int(KeysOption::automatic);
        QTest::newRow("x11") << QByteArray("x11") << int(KeysOption::x11);
        QTest::newRow("uinput") << QByteArray("uinput") << int(KeysOption::uinput);
        // Only the three exact words are taken: empty text, another case, another name or a
        // trailing space is refused.
        QTest::newRow("empty") << QByteArray("") << -1;
        QTest::newRow("upper case") << QByteArray("X11") << -1;
        QTest::newRow("extension name") << QByteArray("xtest") << -1;
        QTest::newRow("trailing space") << QByteArray("uinput ") << -1;
    }

    void readsTheOption()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, expected);

        const std::optional<KeysOption> parsed = parseKeysOption(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        // An empty optional maps to -1, so one comparison covers accepted and refused text.
        QCOMPARE(parsed ? int(*parsed) : -1, expected);
    }

    // The advice fits the machine: a node removed while the module is loaded needs
    // making again, which loading the module would not do.
    void uinputAdviceFitsTheMachine_data()
    {
        QTest::addColumn<int>("error");
        // When the entry is empty, no uinput folder is made at all, just as where the module is
        // not loaded.
        QTest::addColumn<QByteArray>("miscEntry"); // the module's "dev" file; empty: none
        QTest::addColumn<QString>("advice");       // %1 stands for the misc folder

        // The same advice answers a missing entry, an entry that cannot be read, and ENODEV
        // whatever the entry says.
        const QString notLoaded = QStringLiteral(
            "/dev/uinput is missing: the uinput kernel module is not loaded. Load it with 'sudo "
            "modprobe uinput' (the package loads it at every boot from then on)");
        QTest::newRow("module not loaded") << ENOENT << QByteArray() << notLoaded;
        QTest::newRow("module loaded, node removed")
            << ENOENT << QByteArray("10:223\n")
            << "/dev/uinput is missing, although the uinput kernel module is loaded: the device "
               "node was removed. Make it again with 'sudo mknod -m 0660 /dev/uinput c 10 223' "
               "and 'sudo udevadm trigger --action=add %1/uinput' (which gives it its access "
               "again), or restart the computer";
        // The numbers in the command come from the entry: "10:60" with no newline gives mknod 10
        // 60.
        QTest::newRow("module loaded under other numbers")
            << ENOENT << QByteArray("10:60")
            << "/dev/uinput is missing, although the uinput kernel module is loaded: the device "
               "node was removed. Make it again with 'sudo mknod -m 0660 /dev/uinput c 10 60' "
               "and 'sudo udevadm trigger --action=add %1/uinput' (which gives it its access "
               "again), or restart the computer";
        // An entry that does not read as two numbers is taken as no entry.
        QTest::newRow("an entry that makes no sense")
            << ENOENT << QByteArray("junk\n") << notLoaded;
        // ENODEV gives the not-loaded advice even when the module's entry is present.
        QTest::newRow("no such device, module loaded")
            << ENODEV << QByteArray("10:223\n") << notLoaded;
        // For EACCES the entry does not matter: the advice is about the udev rule only.
        QTest::newRow("permission")
            << EACCES << QByteArray("10:223\n")
            << "no permission to open /dev/uinput: install the package's udev rule "
               "(60-kestrafin-uinput.rules), or log in again if it is already installed";
    }

    void uinputAdviceFitsTheMachine()
    {
        QFETCH(int, error);
        QFETCH(QByteArray, miscEntry);
        QFETCH(QString, advice);
        QTemporaryDir misc;
        if (!miscEntry.isEmpty()) {
            QVERIFY(QDir(misc.path()).mkdir("uinput"));
            QFile dev(misc.filePath("uinput/dev"));
            QVERIFY(dev.open(QIODevice::WriteOnly));
            // dev is closed when the block ends, so the entry is written out before
            // uinputOpenError reads it.
            dev.write(miscEntry);
        }
        // Kept in a named array so that its data stays valid through the call below.
        const QByteArray folder = misc.path().toLocal8Bit();
        // Advice that names the folder gets the temporary path put in for %1; the rest is compared
        // as written.
        QCOMPARE(QString::fromStdString(uinputOpenError("/dev/uinput", error, folder.constData())),
                 advice.contains("%1") ? advice.arg(misc.path()) : advice);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(KeySinkChoiceTest)
#include "tst_KeySinkChoice.moc"
