// SPDX-License-Identifier: MIT
// The real kestrafin binary on a private X server, driven as a user drives it: a
// pointer on its buttons, a pseudo-terminal as the pad's cable, a focused window that
// records the keys.
#include "fixtures/e2e/Program.h"
#include "fixtures/e2e/ProgramWindow.h"
#include "serial/linux/KernelTermios.h"
#include "support/ProcessStats.h"
#include "support/Procfs.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"
#include "support/X11Probe.h"
#include "support/XvfbTestMain.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <random>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace programWindow;
using namespace programUnderTest;

QString keyText(const std::vector<X11Probe::Key>& keys)
{
    QStringList s;
    for (const auto& k : keys)
        s << QStringLiteral("%1%2").arg(k.down ? '+' : '-').arg(k.letter);
    return s.join(' ');
}

// Exact to the nanosecond, where clock ticks would count a brief run as a whole tick.
double cpuSeconds(qint64 pid)
{
    return static_cast<double>(processCpuNs(static_cast<pid_t>(pid))) / 1e9;
}

} // namespace

class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void aUserSession()
    {
        Pty pty;
        Program app({"--port", pty.path()});
        QVERIFY(app.waitForWindow());

        // The desktop entry's StartupWMClass is what lets a taskbar find this window.
        QCOMPARE(app.probe->wmClass(app.window), std::string("kestrafin.kestrafin"));
        const X11Probe::SizeHints hints = app.probe->sizeHints(app.window);
        QCOMPARE(QSize(hints.minWidth, hints.minHeight), QSize(362, 176));
        QCOMPARE(QSize(hints.maxWidth, hints.maxHeight), QSize(362, 176));
        int x, y, w, h;
        app.probe->position(app.window, x, y, w, h);
        QCOMPARE(QPoint(x, y), kOrigin);
        // Painted once already, but Qt may still place the window and paint it again.
        QTRY_COMPARE_WITH_TIMEOUT(app.indicators(), QString(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(app.probe->pixel(kOrigin.x() + 200, kOrigin.y() + 20), 0x808080u,
                                  15000);
        QTRY_COMPARE_WITH_TIMEOUT(app.caption(), QStringLiteral("Conectar"), 15000);

        QVERIFY(app.connectByClick());

        pty.send("\xEE");
        QCOMPARE(keyText(app.keysWithin(15000, 2)), QStringLiteral("+a +u"));
        QTRY_COMPARE(app.indicators(), QStringLiteral("cim A"));

        // One write of three samples: the first is applied and the last is the same, so
        // the release between them is dropped. The picture changes after the keys went
        // out, so once it shows the batch every key of it has come.
        pty.send("\xFE\xFF\xFE");
        QTRY_COMPARE_WITH_TIMEOUT(app.indicators(), QStringLiteral("A"), 15000);
        QCOMPARE(keyText(app.keysWithin(15000, 1)), QStringLiteral("-u"));

        app.clickConect();
        QVERIFY(app.waitForCaption("Conectar"));
        // Let go of A. The click hands our window the focus, and the key-up travels on
        // another of the program's connections than that request: whichever the server
        // reads first decides whether the recorder or our window gets it. The server's
        // state says it is up, and the recorder got nothing else.
        QTRY_COMPARE_WITH_TIMEOUT(app.probe->lettersDown(), std::string(), 15000);
        const QString released = keyText(app.probe->takeKeys());
        QVERIFY2(released.isEmpty() || released == QStringLiteral("-a"), qPrintable(released));
        pty.send(std::string(1, '\0'));
        QCOMPARE(keyText(app.keysWithin(300)), QString());
        QCOMPARE(app.indicators(), QStringLiteral("A")); // the picture keeps the last sample

        // Closed by the window manager while a button is held.
        QVERIFY(app.connectByClick());
        pty.send("\x7F");
        QCOMPARE(keyText(app.keysWithin(15000, 1)), QStringLiteral("+r"));
        app.probe->requestClose(app.window);
        QVERIFY(app.exitsCleanly());
        // Sent before the end, but the server may read it after this test's next request.
        QCOMPARE(keyText(app.keysWithin(15000, 1)), QStringLiteral("-r"));
        QCOMPARE(app.probe->lettersDown(), std::string());
        QCOMPARE(keyText(app.keysWithin(600)), QString()); // no auto-repeat afterwards
        QCOMPARE(app.errors(), QString());
    }

    // The logging rules turn on the trace of a sample's road, in the program's own words:
    // the batch and the bytes applied from it, then every key the sink sends.
    void theTraceOfASample()
    {
        qputenv("QT_LOGGING_RULES", "kestrafin.*.debug=true");
        Pty pty;
        Program app({"--port", pty.path()});
        qunsetenv("QT_LOGGING_RULES");
        QVERIFY(app.waitForWindow());
        QVERIFY(app.connectByClick());
        pty.send("\xFE\xFF\xFD");
        QCOMPARE(keyText(app.keysWithin(15000, 3)), QStringLiteral("+a -a +b"));
        app.probe->requestClose(app.window);
        QVERIFY(app.exitsCleanly());

        QString expected = QStringLiteral("kestrafin: sample: 3 byte\\(s\\) read, applying 0xfe, "
                                          "then 0xfd\\n");
        for (const unsigned sample : {0xFEu, 0xFDu}) {
            for (std::size_t i = 0; i < 8; ++i)
                expected += QStringLiteral("kestrafin: key %1 %2 \\(X keycode \\d+\\)\\n")
                                .arg(QLatin1Char("abstudlr"[i]))
                                .arg(QLatin1String(sample & (1u << i) ? "up" : "down"));
        }
        QVERIFY2(QRegularExpression(expected).match(app.errors()).hasMatch(),
                 qPrintable(app.errors()));
    }

    void signalsEndItLikeClosingTheWindow_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }

    void signalsEndItLikeClosingTheWindow()
    {
        QFETCH(int, signal);
        Pty pty;
        Program app({"--port", pty.path()});
        QVERIFY(app.waitForWindow());
        QVERIFY(app.connectByClick());
        pty.send("\xFD");
        QCOMPARE(keyText(app.keysWithin(15000, 1)), QStringLiteral("+b"));
        const int repeats = app.probe->autoRepeats();
        ::kill(static_cast<pid_t>(app.process.processId()), signal);
        QVERIFY(app.exitsCleanly());
        QCOMPARE(keyText(app.keysWithin(15000, 1)), QStringLiteral("-b"));
        QCOMPARE(app.probe->lettersDown(), std::string());
        QCOMPARE(keyText(app.keysWithin(500)), QString());
        QCOMPARE(app.probe->autoRepeats(), repeats);
    }

    void noKeyStaysDownWhateverTheSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("SIGHUP") << SIGHUP << "exits 0";
        QTest::newRow("SIGQUIT") << SIGQUIT << "dies of it";
        QTest::newRow("SIGPIPE") << SIGPIPE << "ignored";
        QTest::newRow("SIGUSR1") << SIGUSR1 << "dies of it";
        QTest::newRow("SIGKILL") << SIGKILL << "dies of it";
    }

    void noKeyStaysDownWhateverTheSignal()
    {
        QFETCH(int, signal);
        QFETCH(QString, outcome);
        Pty pty;
        Program app({"--port", pty.path()});
        QVERIFY(app.waitForWindow());
        QVERIFY(app.connectByClick());
        // Found first: reading /proc while A is held would hold it into auto-repeat.
        const auto pid = static_cast<pid_t>(app.process.processId());
        const pid_t guardian = procfs::childNamed(pid, "kestrafin-keys");
        QVERIFY(guardian > 0);
        pty.send("\xFE");
        QCOMPARE(keyText(app.keysWithin(15000, 1)), QStringLiteral("+a"));
        const int repeats = app.probe->autoRepeats();

        QCOMPARE(::kill(pid, signal), 0);
        if (outcome == "ignored") {
            // Still running, and the key is still the pad's to let go.
            QTRY_VERIFY_WITH_TIMEOUT(!procfs::signalsPending(pid), 15000);
            QCOMPARE(app.process.state(), QProcess::Running);
            pty.send("\xFF");
            QCOMPARE(keyText(app.keysWithin(15000, 1)), QStringLiteral("-a"));
            app.probe->requestClose(app.window);
            QVERIFY(app.exitsCleanly());
        } else {
            QVERIFY(app.process.waitForFinished(15000));
            const bool graceful = outcome == "exits 0";
            QCOMPARE(app.process.exitStatus(),
                     graceful ? QProcess::NormalExit : QProcess::CrashExit);
            QCOMPARE(app.process.exitCode(), graceful ? 0 : signal);
        }
        QTRY_COMPARE_WITH_TIMEOUT(app.probe->lettersDown(), std::string(), 15000);
        for (const X11Probe::Key& key : app.keysWithin(600))
            QVERIFY2(!key.down, "a key repeats after the end");
        if (outcome != "ignored") // there the pad let go of it, after a wait of this test's
            QCOMPARE(app.probe->autoRepeats(), repeats);

        // The guardian ends with the program and leaves no zombie: the program reaps it,
        // or after SIGKILL this test does, as the subreaper it inherits to.
        if (signal == SIGKILL) {
            QVERIFY(procfs::exitsCleanly(guardian));
        } else {
            QCOMPARE(procfs::state(guardian), '\0');
        }
    }

    // However the program is started and however it ends: it ends within a generous
    // deadline, no key stays down or repeats, and the line is left as it was found.
    void hostileStartsAndOddEnds_data()
    {
        QTest::addColumn<QString>("start"); // shell redirections of the standard streams
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("pulled"); // the cable is pulled first

        QTest::newRow("SIGTERM") << ""
                                 << "SIGTERM" << false;
        // The first line the program prints (the pulled cable) must not land in its
        // own X connection.
        QTest::newRow("stdout and stderr closed") << ">&- 2>&-"
                                                  << "SIGTERM" << true;
        QTest::newRow("all three streams closed") << "<&- >&- 2>&-"
                                                  << "SIGTERM" << true;
        QTest::newRow("Ctrl-Z, then SIGCONT") << ""
                                              << "SIGTSTP" << false;
        QTest::newRow("SIGQUIT") << ""
                                 << "SIGQUIT" << false;
        QTest::newRow("SIGSEGV") << ""
                                 << "SIGSEGV" << false;
        QTest::newRow("SIGABRT") << ""
                                 << "SIGABRT" << false;
        QTest::newRow("X connection killed (xkill)") << ""
                                                     << "xkill" << false;
        QTest::newRow("X server dies") << ""
                                       << "X server dies" << false;
    }

    void hostileStartsAndOddEnds()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, pulled);

        XvfbServer own; // for the row whose server dies
        std::string display = g_display;
        if (end == "X server dies") {
            std::string why;
            QVERIFY2(own.start(why), why.c_str());
            display = own.display();
        }
        QTemporaryDir dir;
        const QString link = dir.filePath("pad");
        auto pty = std::make_unique<Pty>();
        pty->makeHostile();
        KernelTermios found{};
        QCOMPARE(readKernelTermios(pty->master(), found), 0);
        QVERIFY(QFile::link(pty->path(), link));
        const QStringList shell = start.isEmpty()
                                      ? QStringList{}
                                      : QStringList{"/bin/sh", "-c", "exec \"$0\" \"$@\" " + start};
        Program app({"--port", link}, display, shell);
        QVERIFY(app.waitForWindow());
        QVERIFY(app.connectByClick());
        pty->send("\xFE");
        QCOMPARE(keyText(app.keysWithin(15000, 1)), QStringLiteral("+a"));

        if (pulled) {
            // The program says on its terminal that the device went away; with its
            // streams closed that line must not land in its own X connection.
            pty->unplug();
            QCOMPARE(keyText(app.keysWithin(3000, 1)), QStringLiteral("-a"));
        }

        const auto pid = static_cast<pid_t>(app.process.processId());
        if (end == "SIGTSTP") {
            QCOMPARE(::kill(pid, SIGTSTP), 0);
            QTRY_COMPARE_WITH_TIMEOUT(procfs::state(pid), 'T', 5000);
            // The releases were on the socket before the stop; a busy server may read
            // the probe's question first.
            QTRY_COMPARE_WITH_TIMEOUT(app.probe->lettersDown(), std::string(), 5000);
            for (const X11Probe::Key& key : app.keysWithin(600))
                QVERIFY2(!key.down, "a key repeats while the program is stopped");
            QCOMPARE(::kill(pid, SIGCONT), 0);
            pty->send("\xFE");
            QCOMPARE(keyText(app.keysWithin(15000, 1)), QStringLiteral("+a"));
            end = QStringLiteral("SIGTERM");
        }
        const int repeats = app.probe->autoRepeats();
        if (end == "SIGTERM") {
            QCOMPARE(::kill(pid, SIGTERM), 0);
            QVERIFY(app.exitsCleanly());
        } else if (end.startsWith("SIG")) {
            const int signal = end == "SIGQUIT" ? SIGQUIT : end == "SIGSEGV" ? SIGSEGV : SIGABRT;
            QCOMPARE(::kill(pid, signal), 0);
            QVERIFY(app.process.waitForFinished(5000));
            QCOMPARE(app.process.exitStatus(), QProcess::CrashExit);
            // A sanitizer keeps the crash signals for itself and ends with an abort.
            if (!(signal == SIGSEGV && app.process.exitCode() == SIGABRT))
                QCOMPARE(app.process.exitCode(), signal);
        } else if (end == "xkill") {
            app.probe->killClient(app.window);
            QVERIFY(app.process.waitForFinished(5000));
        } else {
            app.probe.reset(); // Xlib would end this process too when the server goes
            own.stop();
            QVERIFY(app.process.waitForFinished(5000));
            // Nothing can be held by a server that is gone: the guardian, whose releases
            // the program's end waited for, said nothing.
            QVERIFY2(!app.errors().contains("release the keys"), qPrintable(app.errors()));
        }

        if (app.probe) {
            QTRY_COMPARE_WITH_TIMEOUT(app.probe->lettersDown(), std::string(), 15000);
            for (const X11Probe::Key& key : app.keysWithin(600))
                QVERIFY2(!key.down, "a key repeats after the end");
            QCOMPARE(app.probe->autoRepeats(), repeats);
        }
        if (pulled)
            return; // the line went with the cable
        KernelTermios left{};
        QCOMPARE(readKernelTermios(pty->master(), left), 0);
        QVERIFY2(left == found, "the line was not left as it was found");
        // Nothing holds the line exclusively any more: another program can open it.
        const int next = ::open(pty->path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY2(next >= 0, std::strerror(errno));
        ::close(next);
    }

    // While our own window is active the pad moves the picture only: a key would act
    // on our own controls.
    void noPadKeyReachesOurOwnWindow()
    {
        Pty pty;
        Program app({"--port", pty.path()});
        QVERIFY(app.waitForWindow());
        QVERIFY(app.connectByClick());
        pty.send("\xFE");
        QCOMPARE(keyText(app.keysWithin(15000, 1)), QStringLiteral("+a"));

        // The setup dialog opens and takes the focus: A, held in the recorder until now,
        // goes up, and Select does not reach the dialog's lists.
        app.probe->click(kConfig.x(), kConfig.y());
        unsigned long setup = 0;
        QTRY_VERIFY((setup = app.probe->findWindow("Setup")) != 0);
        QTRY_COMPARE(app.probe->lettersDown(), std::string());
        pty.send("\xFB");
        QTest::qWait(300);
        QCOMPARE(app.probe->lettersDown(), std::string());
        app.probe->requestClose(setup);
        QTRY_COMPARE(app.probe->findWindow("Setup"), 0ul);
        QTRY_COMPARE(app.indicators(), QStringLiteral("sel")); // the picture followed

        // Back in the recorder, the next sample presses what the pad holds.
        app.probe->focusRecorder();
        QString seen;
        QDeadlineTimer patience(5000);
        while (seen.isEmpty() && !patience.hasExpired()) {
            pty.send("\xFE");
            seen = keyText(app.keysWithin(200, 1));
        }
        QCOMPARE(seen, QStringLiteral("+a"));
        app.probe->requestClose(app.window);
        QVERIFY(app.exitsCleanly());
        QTRY_COMPARE_WITH_TIMEOUT(app.probe->lettersDown(), std::string(), 15000);
    }

    // The guardian killed alone: the program notices at once, reaps it, says so once and
    // starts another, armed as the first (the terminal's signals leave it alone). That one
    // releases the key held when the program itself is killed.
    void aKilledGuardianIsReplaced()
    {
        Pty pty;
        Program app({"--port", pty.path()});
        QVERIFY(app.waitForWindow());
        const pid_t program = static_cast<pid_t>(app.process.processId());
        pid_t guardian = procfs::childNamed(program, "kestrafin-keys");
        QVERIFY(guardian > 0);
        for (int death = 1; death <= 2; ++death) {
            QCOMPARE(::kill(guardian, SIGKILL), 0);
            pid_t next = 0;
            QTRY_VERIFY_WITH_TIMEOUT((next = procfs::childNamed(program, "kestrafin-keys")) > 0 &&
                                         next != guardian,
                                     15000);
            QCOMPARE(procfs::state(guardian), '\0'); // reaped before the next one started
            QTRY_COMPARE_WITH_TIMEOUT(
                app.errors().count(QStringLiteral("kestrafin: the key guardian")), death, 15000);
            QVERIFY2(
                app.errors().contains(
                    QStringLiteral("(pid %1) ended; a new one (pid %2)").arg(guardian).arg(next)),
                qPrintable(app.errors()));
            QCOMPARE(::kill(next, SIGHUP), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!procfs::signalsPending(next), 15000);
            QTRY_COMPARE_WITH_TIMEOUT(procfs::state(next), 'S', 15000);
            guardian = next;
        }

        QVERIFY(app.connectByClick());
        pty.send("\xFE");
        QCOMPARE(keyText(app.keysWithin(15000, 1)), QStringLiteral("+a"));
        QCOMPARE(app.probe->lettersDown(), std::string("a"));
        QCOMPARE(::kill(program, SIGKILL), 0);
        QVERIFY(app.process.waitForFinished(15000));
        QTRY_COMPARE_WITH_TIMEOUT(app.probe->lettersDown(), std::string(), 15000);
        QVERIFY(procfs::exitsCleanly(guardian, 15000));
        // One line for each death, and nothing else.
        QVERIFY2(app.errors().count('\n') == 2, qPrintable(app.errors()));
    }

    void pullingTheCable()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("pad");
        auto pty = std::make_unique<Pty>();
        QVERIFY(QFile::link(pty->path(), link));
        Program app({"--port", link});
        QVERIFY(app.waitForWindow());
        QVERIFY(app.connectByClick());
        pty->send("\xFE");
        QCOMPARE(keyText(app.keysWithin(3000, 1)), QStringLiteral("+a"));

        // A real device's stable name goes with it. A pty's number does not: another
        // program on this machine may take it at once, and the link would find a device
        // again.
        QVERIFY(QFile::remove(link));
        pty->unplug();
        QCOMPARE(keyText(app.keysWithin(3000, 1)), QStringLiteral("-a"));
        QCOMPARE(app.indicators(), QStringLiteral("A")); // the picture keeps the last sample
        QTest::qWait(100);
        const double before = cpuSeconds(app.process.processId());
        QTest::qWait(1000);
        const double used = cpuSeconds(app.process.processId()) - before;
        QVERIFY2(used < 0.1, qPrintable(QString::number(used)));
        const QString errors = app.errors();
        QVERIFY2(errors.count('\n') == 1, qPrintable(errors));
        QVERIFY2(errors.contains(link), qPrintable(errors));
        QCOMPARE(app.caption(), QStringLiteral("Desconectar"));

        app.clickConect(); // disconnecting from a vanished device succeeds
        QVERIFY(app.waitForCaption("Conectar"));

        Pty replacement;
        QFile::remove(link);
        QVERIFY(QFile::link(replacement.path(), link));
        QVERIFY(app.connectByClick());
        replacement.send("\xEF");
        QCOMPARE(keyText(app.keysWithin(3000, 1)), QStringLiteral("+u"));
        app.probe->requestClose(app.window);
        QVERIFY(app.exitsCleanly());
        QCOMPARE(app.probe->lettersDown(), std::string());
    }

    void aReplugNeedsNoClick()
    {
        QTemporaryDir dir;
        const QString byId = dir.filePath("by-id");
        const QString link = byId + "/usb-Pad_0001-if00";
        QVERIFY(QDir().mkpath(byId));
        auto pty = std::make_unique<Pty>();
        QVERIFY(QFile::link(pty->path(), link));
        Program app({"--port", link});
        QVERIFY(app.waitForWindow());
        QVERIFY(app.connectByClick());
        pty->send("\xFE");
        QCOMPARE(keyText(app.keysWithin(3000, 1)), QStringLiteral("+a"));

        // As udev does: the link goes, and its folder with it when it was the last.
        QVERIFY(QFile::remove(link));
        QVERIFY(QDir().rmdir(byId));
        pty->unplug();
        QCOMPARE(keyText(app.keysWithin(3000, 1)), QStringLiteral("-a"));
        QTRY_VERIFY(app.errors().contains(
            link + ": the device went away (hang-up); waiting for it to come back\n"));
        QCOMPARE(app.caption(), QStringLiteral("Desconectar"));

        Pty again;
        QVERIFY(QDir().mkpath(byId));
        QVERIFY(QFile::link(again.path(), link));
        QTRY_VERIFY(app.errors().contains(link + ": back; pad input resumes\n"));
        again.send("\xEF");
        QCOMPARE(keyText(app.keysWithin(3000, 1)), QStringLiteral("+u"));
        QCOMPARE(app.caption(), QStringLiteral("Desconectar"));
        QCOMPARE(app.errors().count('\n'), 2);
        app.probe->requestClose(app.window);
        QVERIFY(app.exitsCleanly());
        QCOMPARE(app.probe->lettersDown(), std::string());
    }

    void aPortHeldByAnotherProgram()
    {
        Pty pty;
        // Close-on-exec, or the program under test would inherit the lock it must meet.
        const int holder =
            ::open(pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
        Program app({"--port", pty.path()});
        QVERIFY(app.waitForWindow());
        app.probe->click(kConect.x(), kConect.y());
        unsigned long box = 0;
        QTRY_VERIFY((box = app.probe->findWindow("kestrafin")) != 0);
        QCOMPARE(app.caption(), QStringLiteral("Conectar"));
        app.probe->requestClose(box);
        QTRY_COMPARE(app.probe->findWindow("kestrafin"), 0ul);

        ::close(holder);
        app.clickConect();
        QVERIFY2(app.waitForCaption("Desconectar"), qPrintable(app.caption() + app.errors()));
        app.probe->requestClose(app.window);
        QVERIFY(app.exitsCleanly());
        // The terminal, like the box, says who holds the port.
        QCOMPARE(app.errors(),
                 QStringLiteral("kestrafin: %1 is in use by tst_EndToEnd (pid %2); close that "
                                "program and connect again\n")
                     .arg(pty.path())
                     .arg(::getpid()));
    }

    void aPortWithoutPermission()
    {
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || !nobody || QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("needs root, a 'nobody' user and setpriv to run the program unprivileged");
        QTemporaryDir runtime;
        QVERIFY(::chown(runtime.path().toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid) ==
                0);
        Pty pty; // owned by root, group tty, mode 0620
        Program app({"--port", pty.path()}, g_display,
                    {"setpriv", QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                     QStringLiteral("--regid=%1").arg(nobody->pw_gid), "--clear-groups"},
                    runtime.path());
        QVERIFY(app.waitForWindow());
        app.probe->click(kConect.x(), kConect.y());
        unsigned long box = 0;
        QTRY_VERIFY((box = app.probe->findWindow("kestrafin")) != 0);
        QCOMPARE(app.caption(), QStringLiteral("Conectar"));
        QTRY_VERIFY2(app.errors().contains(pty.path() + ": permission denied; join the group"),
                     qPrintable(app.errors()));
        app.probe->requestClose(box);
        QTRY_COMPARE(app.probe->findWindow("kestrafin"), 0ul);
        app.probe->requestClose(app.window);
        QVERIFY(app.exitsCleanly());
    }

    void aLayoutChangeIsFollowed()
    {
        Pty pty;
        Program app({"--port", pty.path()});
        QVERIFY(app.waitForWindow());
        QVERIFY(app.connectByClick());
        // One press and its release went out: the program now knows where the keys are.
        pty.send("\xFE");
        QCOMPARE(keyText(app.keysWithin(15000, 1)), QStringLiteral("+a"));
        pty.send("\xFF");
        QCOMPARE(keyText(app.keysWithin(15000, 1)), QStringLiteral("-a"));
        // 'a' moves to another key: a program still using the old keycode would send a
        // key that now types nothing.
        const unsigned usA = 38, spare = 97;
        const unsigned long savedA = app.probe->keysymOf(usA);
        const unsigned long savedSpare = app.probe->keysymOf(spare);
        app.probe->setKeysym(usA, 0);
        app.probe->setKeysym(spare, 'a');
        // The change reaches the program when the server's notice does: press until A
        // comes through where the layout now has it. A program that keeps the old
        // keycode presses a key that types nothing ('?') every time.
        QStringList seen;
        QElapsedTimer t;
        t.start();
        while (!seen.contains(QStringLiteral("+a")) && t.elapsed() < 15000) {
            pty.send("\xFE");
            seen << keyText(app.keysWithin(5000, 1));
            pty.send("\xFF");
            app.keysWithin(5000, 1);
        }
        app.probe->setKeysym(usA, savedA);
        app.probe->setKeysym(spare, savedSpare);
        QCOMPARE(seen.last(), QStringLiteral("+a"));
        app.probe->requestClose(app.window);
        QVERIFY(app.exitsCleanly());
    }

    void junkAtFullSpeed()
    {
        Pty pty;
        Program app({"--port", pty.path()});
        QVERIFY(app.waitForWindow());
        QVERIFY(app.connectByClick());

        std::string junk;
        std::mt19937 random(42);
        while (junk.size() < 1024 * 1024) {
            const auto kind = random() % 8;
            const std::size_t run = 1 + random() % 4096;
            if (kind == 0)
                junk.append(run, '\0');
            else if (kind == 1)
                junk.append(run, '\xFF');
            else
                for (std::size_t i = 0; i < run; ++i)
                    junk.push_back(static_cast<char>(random()));
        }
        std::thread writer([&] { pty.send(junk); });

        // The window still answers: the setup dialog opens mid-flood (how soon is
        // bench/dialogbench's figure).
        app.probe->click(kConfig.x(), kConfig.y());
        unsigned long setup = 0;
        QTRY_VERIFY_WITH_TIMEOUT((setup = app.probe->findWindow("Setup")) != 0, 15000);
        app.probe->requestClose(setup);
        app.probe->focusRecorder();
        writer.join();

        // The flood's bytes are read before this one: once the picture and the keys show
        // it, the flood is over.
        pty.send("\xEE");
        QTRY_COMPARE_WITH_TIMEOUT(app.indicators(), QStringLiteral("cim A"), 15000);
        const auto sortedDown = [&app] {
            std::string down = app.probe->lettersDown();
            std::sort(down.begin(), down.end());
            return down;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sortedDown(), std::string("au"), 15000);
        QTRY_COMPARE(app.indicators(), QStringLiteral("cim A"));
        for (const auto& k : app.probe->takeKeys())
            QVERIFY(QByteArray("abstudlr").contains(k.letter));
        app.probe->requestClose(app.window);
        QVERIFY(app.exitsCleanly());
        QTRY_COMPARE_WITH_TIMEOUT(app.probe->lettersDown(), std::string(), 15000);
    }

    void closingDuringAFlood()
    {
        Pty pty;
        Program app({"--port", pty.path()});
        QVERIFY(app.waitForWindow());
        QVERIFY(app.connectByClick());
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            std::mt19937 random(7);
            while (!stop) {
                std::string chunk(115, '\0'); // 115200 baud is 11520 bytes a second
                for (char& c : chunk)
                    c = static_cast<char>(random());
                pty.send(chunk);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        // Closing still ends the program cleanly (how soon is bench/dialogbench's figure).
        QTest::qWait(500);
        app.probe->requestClose(app.window);
        const bool clean = app.exitsCleanly(15000);
        stop = true;
        writer.join();
        QVERIFY(clean);
        QTRY_COMPARE_WITH_TIMEOUT(app.probe->lettersDown(), std::string(), 15000);
        app.keysWithin(100);
        QCOMPARE(keyText(app.keysWithin(500)), QString());
    }

    void theXServerGoingAway()
    {
        XvfbServer own;
        std::string why;
        QVERIFY2(own.start(why), why.c_str());
        Pty pty;
        Program app({"--port", pty.path()}, own.display());
        QVERIFY(app.waitForWindow());
        app.probe.reset(); // Xlib would end this process too when the server goes
        own.stop();
        QVERIFY(app.process.waitForFinished(5000));
        QVERIFY(!app.errors().trimmed().isEmpty());
    }
};

int main(int argc, char* argv[])
{
    return runOnPrivateXvfb<EndToEndTest>(argc, argv, g_display, kScreenW, kScreenH);
}

#include "tst_EndToEnd.moc"
