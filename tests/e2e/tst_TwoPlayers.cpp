// SPDX-License-Identifier: MIT
// Two copies of the real binary on one private X server, a pad each, share the server's
// keys: a key one of them lets go of stays down while the other holds it, whether the
// first lets go by a sample, by its default map's key-ups or by being killed.
#include "fixtures/e2e/KeyText.h"
#include "fixtures/e2e/Program.h"
#include "pad/KeyNames.h"
#include "support/Procfs.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"
#include "support/X11Probe.h"
#include "support/XvfbTestMain.h"

#include <QtTest>
#include <csignal>
#include <xcb/xcb.h>

namespace {

using namespace programUnderTest;

// A copy of the program with its own pad, connected; its keys reach the first copy's
// recorder.
struct Player
{
    explicit Player(const QString& map)
        : app(QStringList{"--port", pty.path(), "--connect"} +
              (map.isEmpty() ? QStringList{} : QStringList{"--map", map}))
    {
    }
    bool start() { return app.waitForWindow() && app.waitForConnection(); }
    Pty pty;
    Program app;
};

} // namespace

class TwoPlayersTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void sharedKeyStaysDownForItsOtherHolder_data()
    {
        QTest::addColumn<QString>("firstMap"); // empty: the default letters
        QTest::addColumn<QString>("secondMap");
        QTest::addColumn<QByteArray>("firstPresses");
        QTest::addColumn<QString>("shared"); // the key the first holds, the second too
        QTest::addColumn<QByteArray>("secondPresses");
        QTest::addColumn<QString>("secondsOwn"); // down once the second's sample is in
        QTest::addColumn<QString>("letGo");
        // A up and B down: the first copy's key-up of x, if sent, comes before y.
        QTest::newRow("the first lets go by a sample")
            << "A=x,B=y"
            << "A=x,B=z" << QByteArray("\xFE") << "x" << QByteArray("\xFC") << "z"
            << "first's sample";
        QTest::newRow("the first is killed")
            << "A=x,B=y"
            << "A=x,B=z" << QByteArray("\xFE") << "x" << QByteArray("\xFC") << "z"
            << "first killed";
        // Right is the last row: its key goes down after the seven key-ups before it.
        QTest::newRow("default map, the other's samples")
            << ""
            << "" << QByteArray("\xFD") << "b" << QByteArray("\x7F") << "r"
            << "second's released sample";
    }

    void sharedKeyStaysDownForItsOtherHolder()
    {
        QFETCH(QString, firstMap);
        QFETCH(QString, secondMap);
        QFETCH(QByteArray, firstPresses);
        QFETCH(QString, shared);
        QFETCH(QByteArray, secondPresses);
        QFETCH(QString, secondsOwn);
        QFETCH(QString, letGo);
        Player first(firstMap), second(secondMap);
        QVERIFY(first.start());
        QVERIFY(second.start());
        X11Probe& probe = *first.app.probe;
        probe.focusRecorder();
        const auto isDown = [&](const QString& letter) {
            return probe.lettersDown().find(letter.toStdString()) != std::string::npos;
        };
        // Both windows bear one title and lie on one spot, so a copy's connection cannot
        // be told from the other's: a sample goes again until its key shows, which a
        // sample sent before the port opened never makes.
        const auto sendUntil = [&](Player& player, const QByteArray& sample, const QString& letter,
                                   bool down) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 15000) {
                player.pty.send(sample.toStdString());
                for (int look = 0; look < 10; ++look) {
                    if (isDown(letter) == down)
                        return true;
                    QTest::qWait(10);
                }
            }
            return false;
        };

        QVERIFY(sendUntil(first, firstPresses, shared, true));
        QVERIFY(sendUntil(second, secondPresses, secondsOwn, true));
        probe.takeKeys();

        bool firstAlive = true;
        if (letGo == "first killed") {
            const auto pid = static_cast<pid_t>(first.app.process.processId());
            const pid_t guardian = procfs::childNamed(pid, "kestrafin-keys");
            QVERIFY(guardian > 0);
            ::kill(pid, SIGKILL);
            QVERIFY(first.app.process.waitForFinished(15000));
            // Its guardian has done all it will do once it has exited.
            QVERIFY(procfs::exitsCleanly(guardian, 15000));
            firstAlive = false;
        } else if (letGo == "first's sample") {
            QVERIFY(sendUntil(first, "\xFD", "y", true));
        } else {
            QVERIFY(sendUntil(second, "\xFF", secondsOwn, false));
        }
        for (const X11Probe::Key& k : first.app.keysWithin(200))
            QVERIFY2(k.keysym != keysymFromWord(shared.toStdString()) || k.down,
                     qPrintable(keyText({k})));
        QVERIFY2(isDown(shared), probe.lettersDown().c_str());

        // The last holder lets go: now it goes up.
        Player& last = letGo == "second's released sample" ? first : second;
        QVERIFY(sendUntil(last, "\xFF", shared, false));
        if (firstAlive)
            first.pty.send("\xFF");
        second.pty.send("\xFF");
        QTRY_COMPARE_WITH_TIMEOUT(probe.lettersDown(), std::string(), 15000);
    }

    // A keysym the layout lacks goes down on a keycode the first copy lends it. Killed,
    // the first leaves the lent keycode to its guardian, which empties it once the key
    // has been up a while, unless the second still sends the same keysym through it:
    // then it stays bound, and the second empties it after its own release.
    void lentKeycodeIsEmptiedWhenNobodySendsThroughIt_data()
    {
        QTest::addColumn<bool>("secondShares");
        QTest::newRow("the lender killed alone") << false;
        QTest::newRow("the lender killed while the other sends through it") << true;
    }

    void lentKeycodeIsEmptiedWhenNobodySendsThroughIt()
    {
        QFETCH(bool, secondShares);
        const auto f24 = static_cast<unsigned long>(keysymFromWord("F24"));
        Player first("A=F24");
        QVERIFY(first.start());
        X11Probe& probe = *first.app.probe;
        probe.focusRecorder();
        // The first key event of that direction the recorder sees (a key-down of F24).
        const auto awaitKey = [&](Player& player, const QByteArray& sample, bool down) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 15000) {
                player.pty.send(sample.toStdString());
                for (int look = 0; look < 10; ++look) {
                    for (const X11Probe::Key& k : probe.takeKeys()) {
                        if (k.down == down && k.keycode != 0 && (k.keysym == f24 || !down))
                            return k;
                    }
                    QTest::qWait(10);
                }
            }
            return X11Probe::Key{'?', down};
        };
        const unsigned lent = awaitKey(first, "\xFE", true).keycode;
        QVERIFY(lent != 0);
        QCOMPARE(probe.keysymOf(lent), f24);

        std::unique_ptr<Player> second;
        if (secondShares) {
            // Its key-down on a keycode already down reaches no window: its log says it.
            qputenv("QT_LOGGING_RULES", "kestrafin.keys.debug=true");
            second = std::make_unique<Player>("A=F24");
            qunsetenv("QT_LOGGING_RULES");
            QVERIFY(second->start());
            const QString pressed = QStringLiteral("key F24 down (X keycode %1)").arg(lent);
            QElapsedTimer t;
            t.start();
            while (!second->app.errors().contains(pressed) && t.elapsed() < 15000) {
                second->pty.send("\xFE");
                QTest::qWait(20);
            }
            QVERIFY2(second->app.errors().contains(pressed), qPrintable(second->app.errors()));
        }

        const auto pid = static_cast<pid_t>(first.app.process.processId());
        const pid_t guardian = procfs::childNamed(pid, "kestrafin-keys");
        QVERIFY(guardian > 0);
        probe.takeKeys();
        ::kill(pid, SIGKILL);
        QVERIFY(first.app.process.waitForFinished(15000));
        QVERIFY(procfs::exitsCleanly(guardian, 15000));
        // The wait for the binding's last moments, orphaned to this test (with the ended
        // guardians of earlier copies, which nobody reaped).
        while (const pid_t orphan = procfs::childNamed(::getpid(), "kestrafin-keys"))
            QVERIFY(procfs::exitsCleanly(orphan, 15000));
        if (!secondShares) {
            // Released by the guardian, then emptied.
            const std::vector<X11Probe::Key> keys = first.app.keysWithin(200);
            QVERIFY(!keys.empty());
            QCOMPARE(keys.front().keycode, lent);
            QVERIFY(!keys.front().down);
            QCOMPARE(probe.keysymOf(lent), 0ul);
            return;
        }
        QCOMPARE(probe.keysymOf(lent), f24);
        QVERIFY(first.app.keysWithin(200).empty()); // still down for the second
        QCOMPARE(awaitKey(*second, "\xFF", false).keycode, lent);
        QTRY_COMPARE_WITH_TIMEOUT(probe.keysymOf(lent), 0ul, 5000);
    }

    // A pointer button, like a key, stays down while another copy holds it: the killed
    // copy's guardian releases it only when it held the button alone.
    void pointerButtonStaysDownForItsOtherHolder_data()
    {
        QTest::addColumn<bool>("secondHolds");
        QTest::newRow("the holder killed alone") << false;
        QTest::newRow("the holder killed while the other holds it too") << true;
    }

    void pointerButtonStaysDownForItsOtherHolder()
    {
        QFETCH(bool, secondHolds);
        xcb_connection_t* connection = xcb_connect(g_display.c_str(), nullptr);
        QVERIFY(!xcb_connection_has_error(connection));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // A click on a copy's own window would activate it, and the copy lets go of its
        // buttons then: the clicks land on the bare screen, away from every window.
        xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0, 1000, 740);
        xcb_flush(connection);
        const auto leftDown = [&] {
            xcb_query_pointer_reply_t* pointer =
                xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
            const bool down = pointer && (pointer->mask & XCB_BUTTON_MASK_1);
            std::free(pointer);
            return down;
        };
        const auto sendUntil = [](Player& player, const char* sample, const auto& done) {
            QElapsedTimer t;
            t.start();
            while (!done() && t.elapsed() < 15000) {
                player.pty.send(sample);
                QTest::qWait(20);
            }
            return done();
        };
        Player first("A=click:left");
        QVERIFY(first.start());
        first.app.probe->focusRecorder();
        QVERIFY(sendUntil(first, "\xFE", leftDown));
        std::unique_ptr<Player> second;
        if (secondHolds) {
            // Its press of a button already down changes nothing: its log says it.
            qputenv("QT_LOGGING_RULES", "kestrafin.keys.debug=true");
            second = std::make_unique<Player>("A=click:left");
            qunsetenv("QT_LOGGING_RULES");
            QVERIFY(second->start());
            QVERIFY2(
                sendUntil(*second, "\xFE",
                          [&] { return second->app.errors().contains("pointer button 1 down"); }),
                qPrintable(second->app.errors()));
        }

        const auto pid = static_cast<pid_t>(first.app.process.processId());
        const pid_t guardian = procfs::childNamed(pid, "kestrafin-keys");
        QVERIFY(guardian > 0);
        ::kill(pid, SIGKILL);
        QVERIFY(first.app.process.waitForFinished(15000));
        while (const pid_t orphan = procfs::childNamed(::getpid(), "kestrafin-keys"))
            QVERIFY(procfs::exitsCleanly(orphan, 15000));
        QCOMPARE(leftDown(), secondHolds);
        if (secondHolds)
            QVERIFY(sendUntil(*second, "\xFF", [&] { return !leftDown(); }));
        xcb_disconnect(connection);
    }
};

int main(int argc, char* argv[])
{
    return runOnPrivateXvfb<TwoPlayersTest>(argc, argv, g_display);
}

#include "tst_TwoPlayers.moc"
