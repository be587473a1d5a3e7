// SPDX-License-Identifier: MIT
// The real binary with a user's map on a private X server: the named keys reach a
// focused window in the map's order, turbo keeps its rate, and no key stays down on
// any end.
#include "fixtures/e2e/KeyText.h"
#include "fixtures/e2e/Program.h"
#include "pad/KeyNames.h"
#include "support/Procfs.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"
#include "support/X11Probe.h"
#include "support/XvfbTestMain.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/prctl.h>

using namespace programUnderTest;

class MappedKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void namedKeysReachTheFocusedWindow()
    {
        Pty pty;
        Program app({"--port", pty.path(), "--connect", "--map",
                     "A=Control_L+c,B=Return,Up=Up,Select=none"});
        QVERIFY(app.waitForWindow());
        app.probe->focusRecorder();
        QVERIFY(app.waitForConnection());
        app.probe->focusRecorder();
        pty.send("\xEE"); // A and Up
        QCOMPARE(keyText(app.keysWithin(15000, 3)), QStringLiteral("+Control_L +c +Up"));
        pty.send("\xFD"); // B alone: the others go up in reverse, B's key goes down
        QCOMPARE(keyText(app.keysWithin(15000, 4)), QStringLiteral("-c -Control_L +Return -Up"));
        pty.send("\xFB"); // Select sends nothing, and only held keys go up
        QCOMPARE(keyText(app.keysWithin(15000, 1)), QStringLiteral("-Return"));
        QCOMPARE(keyText(app.keysWithin(200)), QString());
        app.probe->requestClose(app.window);
        QVERIFY(app.process.waitForFinished(15000));
        QCOMPARE(app.process.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(app.probe->lettersDown(), std::string(), 15000);
    }

    void turboKeepsItsRate_data()
    {
        QTest::addColumn<int>("hz");
        QTest::newRow("10 Hz") << 10;
        QTest::newRow("25 Hz") << 25;
    }
    void turboKeepsItsRate()
    {
        QFETCH(int, hz);
        Pty pty;
        Program app(
            {"--port", pty.path(), "--connect", "--map", QStringLiteral("Start=x@%1").arg(hz)});
        QVERIFY(app.waitForWindow());
        app.probe->focusRecorder();
        QVERIFY(app.waitForConnection());
        app.probe->focusRecorder();
        pty.send("\xF7");
        const int window = 2000;
        const std::vector<X11Probe::Key> keys = app.keysWithin(window);
        pty.send("\xFF");
        QVERIFY(!keys.empty());
        QCOMPARE(keyText({keys.front()}), QStringLiteral("+x"));
        int presses = 0;
        for (const X11Probe::Key& key : keys)
            presses += key.down ? 1 : 0;
        // Within 20 %, the first press's delay included.
        const int expected = hz * window / 1000;
        QVERIFY2(presses >= expected * 8 / 10 && presses <= expected * 12 / 10,
                 qPrintable(QString::number(presses)));
        QTRY_COMPARE(app.probe->lettersDown(), std::string());
        app.probe->requestClose(app.window);
        QVERIFY(app.process.waitForFinished(5000));
    }

    void noMappedKeyStaysDown_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("window closed") << "close";
        QTest::newRow("SIGTERM") << "term";
        QTest::newRow("SIGKILL") << "kill";
        QTest::newRow("cable pulled") << "unplug";
    }
    void noMappedKeyStaysDown()
    {
        QFETCH(QString, end);
        Pty pty;
        Program app({"--port", pty.path(), "--connect", "--map", "A=Shift_L+Tab,B=space@20"});
        QVERIFY(app.waitForWindow());
        app.probe->focusRecorder();
        QVERIFY(app.waitForConnection());
        app.probe->focusRecorder();
        pty.send("\xFC");
        QCOMPARE(keyText(app.keysWithin(15000, 3)), QStringLiteral("+Shift_L +Tab +space"));
        const unsigned long tab = keysymFromWord("Tab"); // held, and it repeats
        const int repeats = app.probe->autoRepeats(tab);
        const auto pid = static_cast<pid_t>(app.process.processId());
        if (end == "close")
            app.probe->requestClose(app.window);
        else if (end == "term")
            ::kill(pid, SIGTERM);
        else if (end == "kill")
            ::kill(pid, SIGKILL);
        else
            pty.unplug();
        if (end != "unplug")
            QVERIFY(app.process.waitForFinished(15000));
        QTRY_COMPARE_WITH_TIMEOUT(app.probe->lettersDown(), std::string(), 15000);
        // What the turbo typed before the end took hold, already queued before the
        // server's answer that everything is up.
        app.probe->takeKeys();
        QCOMPARE(app.probe->autoRepeats(tab), repeats); // let go before it repeated
        // Nothing presses again afterwards: no turbo, no auto-repeat.
        for (const X11Probe::Key& key : app.keysWithin(600))
            QVERIFY2(!key.down, qPrintable(keyText({key})));
    }
};

int main(int argc, char* argv[])
{
    return runOnPrivateXvfb<MappedKeysTest>(argc, argv, g_display);
}

#include "tst_MappedKeys.moc"
