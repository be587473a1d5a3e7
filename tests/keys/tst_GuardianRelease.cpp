// SPDX-License-Identifier: MIT
// What a guardian releases besides keys, on a private X server: a holder process (this
// program started with --lend or --click) has a copy's sinks on a guardian and the
// shared record, lends a keycode or holds a pointer button, and ends; the keycode must
// be emptied and the button let go, unless another copy (this test) still uses them.
#include "keys/KeyGuardian.h"
#include "keys/SharedKeyRecord.h"
#include "keys/XTestKeySink.h"
#include "keys/XTestPointerSink.h"
#include "support/Procfs.h"
#include "support/StrictWarnings.h"
#include "support/X11Probe.h"
#include "support/XvfbTestMain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

std::string g_display;
constexpr std::uint32_t kF24 = 0xffd5; // on no key of the server's default map
constexpr std::uint8_t kLeftButton = 1;

// A copy's sinks on a guardian and the shared record, as the program has them. "lend"
// presses F24, which goes down on a lent keycode, and, when steps says "released", lets
// it go again at the first byte on its standard input and says so; "click" holds the
// left pointer button. It prints its guardian's pid and the keycode lent, then waits for
// its standard input to close and ends cleanly, or is killed.
int useSinks(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const bool lend = std::strcmp(argv[1], "--lend") == 0;
    std::string why;
    std::unique_ptr<KeyGuardian> guardian = KeyGuardian::start(nullptr, why);
    std::unique_ptr<SharedKeyRecord> record = SharedKeyRecord::open(nullptr, why);
    if (!guardian || !record)
        return 2;
    std::unique_ptr<XTestKeySink> keys =
        XTestKeySink::open(nullptr, why, guardian.get(), std::move(record));
    if (!keys)
        return 2;
    auto pointer = std::make_unique<XTestPointerSink>(*keys);
    unsigned keycode = 0;
    if (lend) {
        keys->sendKey(kF24, true);
        keys->flush();
        keycode = keys->keycodeFor(kF24);
    } else {
        pointer->button(MouseButton::left, true);
        pointer->flush();
    }
    std::printf("%d %u\n", static_cast<int>(guardian->pid()), keycode);
    std::fflush(stdout);
    char byte;
    // Released only once the test has seen the binding and made its claims: the sink
    // empties it a second after the release, which a loaded machine may take to answer.
    if (lend && std::strcmp(argv[2], "released") == 0 && ::read(STDIN_FILENO, &byte, 1) == 1) {
        keys->sendKey(kF24, false);
        keys->flush();
        std::printf("released\n");
        std::fflush(stdout);
    }
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    pointer.reset();
    keys.reset();
    guardian.reset();
    return 0;
}

bool leftButtonIsDown(xcb_connection_t* connection)
{
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_pointer_reply_t* pointer =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    const bool down = pointer && (pointer->mask & XCB_BUTTON_MASK_1);
    std::free(pointer);
    return down;
}

bool keyIsDown(xcb_connection_t* connection, std::uint8_t code)
{
    xcb_query_keymap_reply_t* keymap =
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    const bool down = keymap && (keymap->keys[code / 8] & (1u << (code % 8)));
    std::free(keymap);
    return down;
}

} // namespace

class GuardianReleaseTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The copies' shared record, private to this test.
        QVERIFY(runtime_.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    }
    void init() { failOnUnexpectedWarnings(); }

    // A keycode lent to a keysym the layout lacks gets its empty binding back when the
    // program ends, however it ends, once the key has been up for the while the sink
    // keeps it; another living copy that sends the same keysym through it keeps it.
    void emptiesTheKeycodeItsProgramLent_data()
    {
        QTest::addColumn<QString>("end"); // "kill" or "clean"
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("otherLends");
        QTest::newRow("killed with the key down") << "kill"
                                                  << "held" << false;
        QTest::newRow("killed just after the release") << "kill"
                                                       << "released" << false;
        QTest::newRow("clean end just after the release") << "clean"
                                                          << "released" << false;
        QTest::newRow("killed while another copy sends through it") << "kill"
                                                                    << "released" << true;
    }

    void emptiesTheKeycodeItsProgramLent()
    {
        QFETCH(QString, end);
        QFETCH(QString, steps);
        QFETCH(bool, otherLends);

        X11Probe probe(g_display);
        QVERIFY(probe.ok());
        QProcess holder;
        const pid_t guardian = startSinks(holder, {"--lend", steps});
        QVERIFY(guardian > 0);
        const unsigned keycode = holder.property("keycode").toUInt();
        QVERIFY(keycode != 0);
        // The holder's binding is on its way, not answered: the server may read this
        // test's question first.
        QTRY_COMPARE_WITH_TIMEOUT(probe.keysymOf(keycode), kF24, 5000);
        std::string why;
        std::unique_ptr<SharedKeyRecord> other;
        if (otherLends) {
            other = SharedKeyRecord::open(g_display.c_str(), why);
            QVERIFY2(other, why.c_str());
            QVERIFY(other->claimSpare(keycode, kF24));
        }

        if (steps == QLatin1String("released")) {
            holder.write("r");
            QVERIFY(holder.waitForReadyRead(10000));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("released"));
        }
        endAndWait(holder, guardian, end == "kill");
        if (QTest::currentTestFailed())
            return;
        xcb_connection_t* connection = xcb_connect(g_display.c_str(), nullptr);
        QVERIFY(!xcb_connection_has_error(connection));
        QVERIFY(!keyIsDown(connection, static_cast<std::uint8_t>(keycode)));
        xcb_disconnect(connection);
        if (!otherLends) {
            QTRY_COMPARE_WITH_TIMEOUT(probe.keysymOf(keycode), 0ul, 5000);
            return;
        }
        QCOMPARE(probe.keysymOf(keycode), kF24);
        other->releaseSpare(keycode);
        probe.setKeysym(keycode, 0);
    }

    // A pointer button goes up with the program too, unless another copy holds it.
    void releasesTheButtonItsProgramHeld_data()
    {
        QTest::addColumn<bool>("otherHolds");
        QTest::newRow("killed holding the left button") << false;
        QTest::newRow("killed while another copy holds it too") << true;
    }

    void releasesTheButtonItsProgramHeld()
    {
        QFETCH(bool, otherHolds);

        QProcess holder;
        const pid_t guardian = startSinks(holder, {"--click"});
        QVERIFY(guardian > 0);
        xcb_connection_t* connection = xcb_connect(g_display.c_str(), nullptr);
        QVERIFY(!xcb_connection_has_error(connection));
        QVERIFY(leftButtonIsDown(connection));
        std::string why;
        std::unique_ptr<SharedKeyRecord> other;
        if (otherHolds) {
            other = SharedKeyRecord::open(g_display.c_str(), why);
            QVERIFY2(other, why.c_str());
            other->holdButton(kLeftButton);
        }

        endAndWait(holder, guardian, true);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(leftButtonIsDown(connection), otherHolds);
        if (otherHolds) {
            QVERIFY(!other->letGoButton(kLeftButton));
            xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, kLeftButton, XCB_CURRENT_TIME,
                                XCB_NONE, 0, 0, 0);
            QVERIFY(!leftButtonIsDown(connection));
        }
        xcb_disconnect(connection);
    }

private:
    // Starts useSinks with arguments; returns its guardian's pid (0 when it did not
    // start) and keeps the keycode it lent in the process's "keycode" property.
    pid_t startSinks(QProcess& holder, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(g_display));
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), arguments);
        if (!holder.waitForReadyRead(10000))
            return 0;
        const QList<QByteArray> words = holder.readLine().trimmed().split(' ');
        if (words.size() != 2)
            return 0;
        holder.setProperty("keycode", words[1].toUInt());
        return static_cast<pid_t>(words[0].toInt());
    }

    // Ends the holder and waits until its guardian, and the child that waits out a
    // binding's last moments for it, have done all they will do.
    static void endAndWait(QProcess& holder, pid_t guardian, bool kill)
    {
        if (kill)
            QCOMPARE(::kill(static_cast<pid_t>(holder.processId()), SIGKILL), 0);
        else
            holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(5000));
        QCOMPARE(holder.exitStatus(), kill ? QProcess::CrashExit : QProcess::NormalExit);
        // A clean end hands over to the guardian and reaps it; a killed holder's comes here.
        if (kill)
            QVERIFY(procfs::exitsCleanly(guardian));
        else
            QCOMPARE(procfs::state(guardian), '\0');
        // Orphaned as the guardian ended, so it is this test's child by now.
        while (const pid_t waiter = procfs::childNamed(::getpid(), "kestrafin-keys"))
            QVERIFY(procfs::exitsCleanly(waiter));
    }

    QTemporaryDir runtime_;
};

int main(int argc, char* argv[])
{
    if (argc >= 2 && (std::strcmp(argv[1], "--lend") == 0 || std::strcmp(argv[1], "--click") == 0))
        return useSinks(argc, argv);
    return runOnPrivateXvfb<GuardianReleaseTest>(argc, argv, g_display);
}

#include "tst_GuardianRelease.moc"
