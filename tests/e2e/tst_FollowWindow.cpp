// SPDX-License-Identifier: MIT
// The real binary with --auto under a real window manager (openbox) on a private X
// server: the pad's keys follow the class of the active window, a button held across a
// switch keeps what it pressed until its release, nothing switches for our own windows
// or ignored classes, and nothing wakes the program while the focus stays.
#include "fixtures/e2e/ManagedWindows.h"
#include "fixtures/e2e/Program.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"
#include "support/X11Probe.h"
#include "support/XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <sys/prctl.h>

namespace {

using namespace programUnderTest;

// Saved profiles of a player: two games and an emulator whose pop-ups never switch.
void saveProfiles(const QString& config)
{
    const QString folder = config + QStringLiteral("/kestrafin/profiles");
    QDir().mkpath(folder);
    const std::pair<const char*, const char*> files[] = {
        {"game-one", R"({"match": ["game-one"], "buttons": {"A": "z", "B": "z+q"}})"},
        {"game-two", R"({"match": ["*TWO*"], "buttons": {"A": "x", "B": "w@10"}})"},
        {"retro", R"({"match": ["retroarch"], "ignore": ["popup*"], "buttons": {"A": "r"}})"},
    };
    for (const auto& [name, text] : files) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
}

std::string sorted(std::string letters)
{
    std::sort(letters.begin(), letters.end());
    return letters;
}

// The letters that the server holds down after the pad sends sample, sent again until
// the program (its port opened, the switch made) answers with them.
bool padHolds(const Pty& pty, Program& app, const char* sample, const std::string& letters)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
        pty.send(sample);
        QTest::qWait(20);
        if (sorted(app.probe->lettersDown()) == letters)
            return true;
    }
    qWarning("held %s, not %s", app.probe->lettersDown().c_str(), letters.c_str());
    return false;
}

struct FollowingProgram
{
    FollowingProgram()
        : app({"--port", pty.path(), "--connect", "--auto"}, g_display,
              {"env", "XDG_CONFIG_HOME=" + config.path(),
               "QT_LOGGING_RULES=kestrafin.follow.debug=true"})
    {
        saveProfiles(config.path());
    }
    QTemporaryDir config;
    Pty pty;
    Program app;
};

// Every thread's context switches: each is a wake-up.
long long contextSwitches(pid_t pid)
{
    long long total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + QLatin1Char('/') + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

// The program's window, once the window manager has made it active as it maps it:
// from then on no window of ours takes the focus away from the test's.
xcb_window_t waitForOwnWindow(FollowingProgram& run, ManagedWindows& windows)
{
    const auto pid = static_cast<pid_t>(run.app.process.processId());
    xcb_window_t own = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000 && (!own || windows.active() != own)) {
        own = windows.clientOf(pid);
        QTest::qWait(20);
    }
    return own && windows.active() == own ? own : 0;
}

} // namespace

class FollowWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void keysFollowTheActiveWindow_data()
    {
        QTest::addColumn<QByteArray>("instance");
        QTest::addColumn<QByteArray>("klass");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("trace");
        QTest::newRow("instance") << QByteArray("game-one") << QByteArray("Game") << "z"
                                  << R"(profile "game-one" for window class "game-one" / "Game")";
        QTest::newRow("class by glob, any case")
            << QByteArray("launcher") << QByteArray("PlayTwoHD") << "x"
            << R"(profile "game-two" for window class "launcher" / "PlayTwoHD")";
        QTest::newRow("two match: the first file wins")
            << QByteArray("game-one") << QByteArray("two") << "z"
            << R"(("game-two" matches too and sorts later))";
        QTest::newRow("no match: the start profile")
            << QByteArray("xterm") << QByteArray("XTerm") << "a"
            << R"(start profile for window class "xterm" / "XTerm")";
        QTest::newRow("no WM_CLASS: the start profile") << QByteArray() << QByteArray() << "a"
                                                        << "start profile for window class (none)";
    }
    void keysFollowTheActiveWindow()
    {
        QFETCH(QByteArray, instance);
        QFETCH(QByteArray, klass);
        QFETCH(QString, letter);
        QFETCH(QString, trace);
        FollowingProgram run;
        ManagedWindows windows(g_display);
        QVERIFY(waitForOwnWindow(run, windows));
        // From a window of another profile, so that every row is a switch.
        const bool startProfile = letter == QLatin1String("a");
        const xcb_window_t before =
            startProfile ? windows.make("retroarch", "RetroArch") : windows.make("xterm", "XTerm");
        QVERIFY(windows.activateAndWait(before));
        QVERIFY(padHolds(run.pty, run.app, "\xFE", startProfile ? "r" : "a"));
        QVERIFY(padHolds(run.pty, run.app, "\xFF", ""));
        const xcb_window_t window = windows.make(instance, klass);
        QVERIFY(windows.activateAndWait(window));
        QVERIFY(padHolds(run.pty, run.app, "\xFE", letter.toStdString()));
        QVERIFY(padHolds(run.pty, run.app, "\xFF", ""));
        QTRY_VERIFY2_WITH_TIMEOUT(run.app.errors().contains(trace), qPrintable(run.app.errors()),
                                  15000);
        run.app.probe->requestClose(
            windows.clientOf(static_cast<pid_t>(run.app.process.processId())));
        QVERIFY(run.app.process.waitForFinished(15000));
        QCOMPARE(run.app.process.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(run.app.probe->lettersDown(), std::string(), 15000);
    }

    void heldButtonKeepsWhatItPressed_data()
    {
        QTest::addColumn<QByteArray>("sample");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("heldBefore");
        QTest::addColumn<QString>("heldAfter"); // pressed again; "": it ends held across
        QTest::addColumn<bool>("turbo");
        QTest::newRow("key") << QByteArray("\xFE") << QByteArray("game-one") << QByteArray("Two")
                             << "z"
                             << "x" << false;
        QTest::newRow("combination")
            << QByteArray("\xFD") << QByteArray("game-one") << QByteArray("xterm") << "qz"
            << "b" << false;
        QTest::newRow("combination, ended while held across")
            << QByteArray("\xFD") << QByteArray("game-one") << QByteArray("xterm") << "qz"
            << "" << false;
        QTest::newRow("turbo") << QByteArray("\xFD") << QByteArray("two") << QByteArray("game-one")
                               << "w"
                               << "qz" << true;
    }
    void heldButtonKeepsWhatItPressed()
    {
        QFETCH(QByteArray, sample);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, heldBefore);
        QFETCH(QString, heldAfter);
        QFETCH(bool, turbo);
        FollowingProgram run;
        ManagedWindows windows(g_display);
        QVERIFY(waitForOwnWindow(run, windows));
        QVERIFY(windows.activateAndWait(windows.make(from, from)));
        QVERIFY(padHolds(run.pty, run.app, sample.constData(), heldBefore.toStdString()));
        const auto switches = [&run] { return run.app.errors().count("for window class"); };
        // The switch's line may come after its keys: counted once it is there.
        QTRY_VERIFY_WITH_TIMEOUT(switches() >= 1, 15000);
        const qsizetype before = switches();
        // The focus moves while the button stays down, and the pad sends nothing.
        QVERIFY(windows.activateAndWait(windows.make(to, to)));
        QTRY_COMPARE_WITH_TIMEOUT(switches(), before + 1, 15000);
        // Still what it pressed: held, or a turbo still pressing at its rate.
        if (turbo)
            QTRY_COMPARE_WITH_TIMEOUT(run.app.probe->lettersDown(), heldBefore.toStdString(),
                                      15000);
        const auto downFor300ms = [&run](const std::string& letters, bool orNone) {
            QElapsedTimer t;
            for (t.start(); t.elapsed() < 300; QTest::qWait(10)) {
                const std::string down = sorted(run.app.probe->lettersDown());
                if (down != letters && !(orNone && down.empty()))
                    return false;
            }
            return true;
        };
        QVERIFY(downFor300ms(heldBefore.toStdString(), turbo));
        const auto pid = static_cast<pid_t>(run.app.process.processId());
        if (!heldAfter.isEmpty()) {
            // Its release lets go of what it pressed; a turbo does not press again behind.
            QVERIFY(padHolds(run.pty, run.app, "\xFF", ""));
            QVERIFY(downFor300ms("", false));
            // The next press takes the new map, and is held as the program ends.
            QVERIFY(padHolds(run.pty, run.app, sample.constData(), heldAfter.toStdString()));
            QVERIFY(padHolds(run.pty, run.app, "\xFF", ""));
            QVERIFY(padHolds(run.pty, run.app, sample.constData(), heldAfter.toStdString()));
        }
        run.app.probe->requestClose(windows.clientOf(pid));
        QVERIFY(run.app.process.waitForFinished(15000));
        QTRY_COMPARE_WITH_TIMEOUT(run.app.probe->lettersDown(), std::string(), 15000);
    }

    void profileStays_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("our own window") << "own";
        QTest::newRow("a class a profile ignores") << "popup-menu";
        QTest::newRow("no window active") << "none";
    }
    void profileStays()
    {
        QFETCH(QString, window);
        FollowingProgram run;
        ManagedWindows windows(g_display);
        const xcb_window_t own = waitForOwnWindow(run, windows);
        QVERIFY(own);
        const xcb_window_t game = windows.make("retroarch", "RetroArch");
        QVERIFY(windows.activateAndWait(game));
        QVERIFY(padHolds(run.pty, run.app, "\xFE", "r"));
        QVERIFY(padHolds(run.pty, run.app, "\xFF", ""));
        QTRY_VERIFY_WITH_TIMEOUT(run.app.errors().contains("profile \"retro\""), 15000);
        if (window == QLatin1String("own"))
            QVERIFY(windows.activateAndWait(own));
        else if (window == QLatin1String("none"))
            windows.nameNoneActive();
        else
            QVERIFY(windows.activateAndWait(windows.make(window.toLatin1(), "Popup")));
        // Back to a window the start profile would serve, had anything switched.
        const xcb_window_t other = windows.make("retroarch", "RetroArch");
        QVERIFY(windows.activateAndWait(other));
        QVERIFY(padHolds(run.pty, run.app, "\xFE", "r"));
        QVERIFY(padHolds(run.pty, run.app, "\xFF", ""));
        // One switch only, to the game's profile: none away from it and back.
        QCOMPARE(run.app.errors().count(QStringLiteral("for window class")), 1);
        run.app.probe->requestClose(own);
        QVERIFY(run.app.process.waitForFinished(15000));
    }

    void costsNothingWhileTheFocusStays()
    {
        FollowingProgram run;
        ManagedWindows windows(g_display);
        QVERIFY(waitForOwnWindow(run, windows));
        QVERIFY(windows.activateAndWait(windows.make("game-one", "Game")));
        QVERIFY(padHolds(run.pty, run.app, "\xFE", "z"));
        QVERIFY(padHolds(run.pty, run.app, "\xFF", ""));
        const auto pid = static_cast<pid_t>(run.app.process.processId());
        // What the switch and the keys left to do settles first.
        QTest::qWait(500);
        const long long before = contextSwitches(pid);
        QTest::qWait(3000);
        const long long wakeUps = contextSwitches(pid) - before;
        qInfo("wake-ups in 3 s idle with --auto: %lld", wakeUps);
        // A poll of any period would show here many times over; the slack is the
        // machine's, a window manager or X server stirring once.
        QVERIFY2(wakeUps <= 2, qPrintable(QString::number(wakeUps)));
        run.app.probe->requestClose(windows.clientOf(pid));
        QVERIFY(run.app.process.waitForFinished(15000));
    }
};

int main(int argc, char* argv[])
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    XvfbServer server;
    std::string why;
    if (!server.start(why, 1024, 768)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    g_display = server.display();
    QTemporaryDir openboxConfig;
    const QString rc = openboxConfig.filePath(QStringLiteral("rc.xml"));
    {
        QFile file(rc);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(R"(<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
</openbox_config>
)");
    }
    QProcess openbox;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(g_display));
    openbox.setProcessEnvironment(env);
    openbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openbox.start(QStringLiteral("openbox"), {"--sm-disable", "--config-file", rc});
    if (!openbox.waitForStarted(15000)) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            return 1;
        std::fprintf(stderr, "openbox cannot run here: %s\n", qPrintable(openbox.errorString()));
        return 77;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int status = 0;
    {
        QGuiApplication app(argc, argv);
        if (!ManagedWindows(g_display).waitForWindowManager()) {
            std::fprintf(stderr, "openbox did not take the screen within 15 s\n");
            openbox.kill();
            openbox.waitForFinished(5000);
            return 1;
        }
        FollowWindowTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    openbox.terminate();
    openbox.waitForFinished(5000);
    return status;
}

#include "tst_FollowWindow.moc"
