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
};

int main(int argc, char* argv[])
{
    return runOnPrivateXvfb<TwoPlayersTest>(argc, argv, g_display);
}

#include "tst_TwoPlayers.moc"
