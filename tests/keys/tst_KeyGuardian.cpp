// SPDX-License-Identifier: MIT
// The guardian alone, on a private X server: a holder process (this program started
// with --hold) presses a key through XTest, marks it and ends in various ways; the key
// must come up, and nothing else must.
#include "keys/KeyGuardian.h"
#include "support/Procfs.h"
#include "support/StrictWarnings.h"
#include "support/X11Probe.h"
#include "support/XvfbTestMain.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

std::string g_display;
constexpr std::uint8_t kHeld = 38;  // 'a' under the server's default map
constexpr std::uint8_t kOther = 40; // 'd', held by another client

void fakeKey(xcb_connection_t* connection, std::uint8_t code, bool down)
{
    xcb_test_fake_input(connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// The holder: marks and presses its key, tells the test its guardian's pid, and waits
// for its standard input to close. Then "clean" ends the way the program ends after
// releasing its keys, "exit" calls exit() as a library gives up, and "_exit" ends
// skipping every clean-up. alarm says what the holder does with SIGALRM before the
// guardian starts: "block", "catch" or "ignore" it (or nothing).
int hold(const char* how, const char* alarm)
{
    if (std::strcmp(alarm, "block") == 0) {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGALRM);
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    } else if (std::strcmp(alarm, "catch") == 0) {
        ::signal(SIGALRM, [](int) {});
    } else if (std::strcmp(alarm, "ignore") == 0) {
        ::signal(SIGALRM, SIG_IGN);
    }
    std::string why;
    std::unique_ptr<KeyGuardian> guardian = KeyGuardian::start(nullptr, why);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!guardian || xcb_connection_has_error(connection))
        return 2;
    guardian->markDown(kHeld);
    fakeKey(connection, kHeld, true);
    std::printf("%d\n", static_cast<int>(guardian->pid()));
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    if (std::strcmp(how, "_exit") == 0)
        ::_exit(3);
    if (std::strcmp(how, "exit") == 0)
        std::exit(3);
    fakeKey(connection, kHeld, false);
    guardian->markUp(kHeld);
    guardian.reset();
    xcb_disconnect(connection);
    return 0;
}

// An Xauthority file of one cookie that any local display takes.
bool writeCookie(const QString& path, const QByteArray& cookie)
{
    const auto counted = [](const QByteArray& bytes) {
        const auto size = static_cast<unsigned>(bytes.size());
        QByteArray field;
        field.append(static_cast<char>(size >> 8)).append(static_cast<char>(size & 0xff));
        return field + bytes;
    };
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QByteArray("\xff\xff", 2) + counted({}) + counted({}) +
                      counted("MIT-MAGIC-COOKIE-1") + counted(cookie)) > 0;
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

class KeyGuardianTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void releasesExactlyTheHeldKeys_data()
    {
        QTest::addColumn<int>("signal"); // 0: the holder ends by itself, as "how" says
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("terminalSignalsFirst");
        QTest::addColumn<bool>("reapedByHolder");
        QTest::newRow("SIGKILL") << SIGKILL << "" << false << false;
        QTest::newRow("crash") << SIGSEGV << "" << false << false;
        QTest::newRow("_exit") << 0 << "_exit" << false << false;
        QTest::newRow("exit from a library") << 0 << "exit" << false << true;
        QTest::newRow("clean exit") << 0 << "clean" << false << true;
        QTest::newRow("terminal signals at the guardian, then SIGKILL")
            << SIGKILL << "" << true << false;
    }

    void releasesExactlyTheHeldKeys()
    {
        QFETCH(int, signal);
        QFETCH(QString, how);
        QFETCH(bool, terminalSignalsFirst);
        QFETCH(bool, reapedByHolder);

        X11Probe probe(g_display);
        QVERIFY(probe.ok());
        probe.focusRecorder();
        xcb_connection_t* other = xcb_connect(g_display.c_str(), nullptr);
        QVERIFY(!xcb_connection_has_error(other));
        fakeKey(other, kOther, true);

        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(g_display));
        holder.setProcessEnvironment(env);
        holder.setChildProcessModifier([] {
            const rlimit noCore{0, 0}; // the crash row must not leave a core file
            ::setrlimit(RLIMIT_CORE, &noCore);
        });
        holder.start(QCoreApplication::applicationFilePath(), {"--hold", how});
        QVERIFY(holder.waitForReadyRead(10000));
        const pid_t guardian = static_cast<pid_t>(holder.readLine().trimmed().toInt());
        QVERIFY(guardian > 0);
        QCOMPARE(probe.lettersDown(), std::string("ad"));

        if (terminalSignalsFirst) {
            for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP})
                QCOMPARE(::kill(guardian, s), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!procfs::signalsPending(guardian), 5000);
            // Alive, not stopped, waiting again: a loaded machine may take a while to
            // get an armed guardian back to its read.
            QTRY_COMPARE_WITH_TIMEOUT(procfs::state(guardian), 'S', 5000);
        }
        if (signal != 0)
            QCOMPARE(::kill(static_cast<pid_t>(holder.processId()), signal), 0);
        else
            holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(5000));
        // A sanitizer catches a crash itself and ends the process with an exit code of its
        // own; either way the end must not look like success.
        if (signal == SIGSEGV && holder.exitStatus() == QProcess::NormalExit)
            QVERIFY(holder.exitCode() != 0);
        else
            QCOMPARE(holder.exitStatus(), signal != 0 ? QProcess::CrashExit : QProcess::NormalExit);

        // The other client's key stays: only what the holder marked is released.
        QTRY_COMPARE_WITH_TIMEOUT(probe.lettersDown(), std::string("d"), 5000);

        if (reapedByHolder) {
            // Reaped by the holder: no zombie came to us.
            QCOMPARE(procfs::state(guardian), '\0');
        } else {
            // Orphaned, so it came to this test (a subreaper); it must end by itself.
            QVERIFY(procfs::exitsCleanly(guardian));
        }
        // Everything that could still press the key is gone: it must be up for good (a
        // late key-down would now repeat for ever), and the last the window saw of it
        // is its release.
        fakeKey(other, kOther, false);
        xcb_disconnect(other);
        QCOMPARE(probe.lettersDown(), std::string());
        const std::vector<X11Probe::Key> keys = probe.takeKeys();
        const auto last = std::find_if(keys.rbegin(), keys.rend(),
                                       [](const X11Probe::Key& key) { return key.letter == 'a'; });
        QVERIFY(last != keys.rend());
        QVERIFY2(!last->down, "the released key went down again");
    }

    // A guardian that cannot reach its display: a server that is gone holds no keys, so
    // there is nothing to say (the server's death ends the program too, as Xlib ends
    // programs whose connection breaks); one that is alive but refuses the guardian
    // still holds the keys down, and the user must hear of it.
    void unreachableDisplay_data()
    {
        QTest::addColumn<bool>("serverGone");
        QTest::addColumn<QString>("err");
        QTest::newRow("server gone: silence") << true << "";
        QTest::newRow("server refuses: the word")
            << false << "kestrafin: cannot reach the X display to release the keys left down\n";
    }

    void unreachableDisplay()
    {
        QFETCH(bool, serverGone);
        QFETCH(QString, err);

        QTemporaryDir dir;
        // Two files: the server reads its own again whenever it changes.
        const QString serverAuth = dir.filePath("server-auth");
        const QString auth = dir.filePath("Xauthority");
        const QByteArray cookie(16, 'k');
        QVERIFY(writeCookie(serverAuth, cookie));
        QVERIFY(writeCookie(auth, cookie));
        XvfbServer own;
        std::string why;
        QVERIFY2(own.start(why, 640, 480, serverAuth.toStdString()), why.c_str());

        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(own.display()));
        env.insert("XAUTHORITY", auth);
        holder.setProcessEnvironment(env);
        // The guardian's words outlive the holder: a file keeps them.
        const QString errors = dir.filePath("stderr");
        holder.setStandardErrorFile(errors);
        holder.start(QCoreApplication::applicationFilePath(), {"--hold", "clean"});
        QVERIFY(holder.waitForReadyRead(10000));
        const pid_t guardian = static_cast<pid_t>(holder.readLine().trimmed().toInt());
        QVERIFY(guardian > 0);

        if (serverGone)
            own.stop();
        else // read as the guardian connects; the server never knew this cookie
            QVERIFY(writeCookie(auth, QByteArray(16, 'x')));
        QCOMPARE(::kill(static_cast<pid_t>(holder.processId()), SIGKILL), 0);
        QVERIFY(holder.waitForFinished(5000));
        QVERIFY(procfs::exitsCleanly(guardian));

        QFile written(errors);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QString said = QString::fromLocal8Bit(written.readAll());
        if (serverGone) {
            QCOMPARE(said, QString());
            return;
        }
        // After the reason libxcb gives for the refusal.
        QVERIFY2(said.endsWith(err), qPrintable(said));
        // The word was needed: the key is still down on that server.
        const QByteArray name("MIT-MAGIC-COOKIE-1");
        xcb_auth_info_t cookieInfo{static_cast<int>(name.size()), const_cast<char*>(name.data()),
                                   static_cast<int>(cookie.size()),
                                   const_cast<char*>(cookie.data())};
        xcb_connection_t* connection =
            xcb_connect_to_display_with_auth_info(own.display().c_str(), &cookieInfo, nullptr);
        QVERIFY(!xcb_connection_has_error(connection));
        QVERIFY(keyIsDown(connection, kHeld));
        fakeKey(connection, kHeld, false);
        xcb_disconnect(connection);
    }

    // The guardian's own limit on an X server that does not answer is SIGALRM: whatever
    // the program did with that signal before the fork must not take the limit away.
    void alarmEndsTheGuardian_data()
    {
        QTest::addColumn<QString>("alarm");
        QTest::newRow("program's default") << "";
        QTest::newRow("blocked by the program") << "block";
        QTest::newRow("caught by the program") << "catch";
        QTest::newRow("ignored by the program") << "ignore";
    }

    void alarmEndsTheGuardian()
    {
        QFETCH(QString, alarm);

        X11Probe probe(g_display);
        QVERIFY(probe.ok());
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(g_display));
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {"--hold", "clean", alarm});
        QVERIFY(holder.waitForReadyRead(10000));
        const pid_t guardian = static_cast<pid_t>(holder.readLine().trimmed().toInt());
        QVERIFY(guardian > 0);

        QCOMPARE(::kill(guardian, SIGALRM), 0);
        // Ended, and not yet reaped by the holder, which is still waiting for its input.
        QTRY_COMPARE_WITH_TIMEOUT(procfs::state(guardian), 'Z', 5000);

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(5000));
        QCOMPARE(holder.exitStatus(), QProcess::NormalExit);
        QCOMPARE(holder.exitCode(), 0);
        probe.releaseAllKeys();
    }
};

int main(int argc, char* argv[])
{
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--hold") == 0)
        return hold(argv[2], argc == 4 ? argv[3] : "");
    return runOnPrivateXvfb<KeyGuardianTest>(argc, argv, g_display);
}

#include "tst_KeyGuardian.moc"
