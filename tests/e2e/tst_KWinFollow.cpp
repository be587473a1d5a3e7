// SPDX-License-Identifier: MIT
// --auto under KWin's Wayland session, on a virtual screen, as a user of its own with a
// session bus of its own: the profile follows the resourceClass (a Wayland window's
// app_id) that the program's KWin script reports, and every end of the program takes
// the script out of KWin again. KWin has no input devices here, so the test reads the
// switch from the program's debug line; the keys' side of a switch is the X11 test's.
#include "fixtures/e2e/CompositorClient.h"
#include "fixtures/e2e/KWinSession.h"
#include "fixtures/e2e/Program.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"
#include "support/XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace programUnderTest;
using compositorClient::runClient;

class KWinFollowTest : public QObject
{
    Q_OBJECT

public:
    // KWin cannot run here: CTest counts the run as skipped.
    bool missing = false;

private:
    std::unique_ptr<KWinSession> kwin_;

    void unavailable(const QString& why)
    {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL(qPrintable(why));
        missing = true;
        QSKIP(qPrintable(why));
    }

    // The program on the tests' X server, as KWin's user in KWin's session; its profiles
    // and temporary files in folders the test can look into.
    std::unique_ptr<Program> startProgram(QTemporaryDir& config, QTemporaryDir& temp, Pty& pty,
                                          const QStringList& environment = {})
    {
        const QString profiles = config.filePath("kestrafin/profiles");
        QDir().mkpath(profiles);
        const std::pair<const char*, const char*> files[] = {
            {"game-one", R"({"match": ["game-one"], "buttons": {"A": "z"}})"},
            {"game-two", R"({"match": ["*two*"], "buttons": {"A": "x"}})"},
        };
        for (const auto& [name, text] : files) {
            QFile file(profiles + '/' + name + ".json");
            file.open(QIODevice::WriteOnly);
            file.write(text);
        }
        kwin_->giveToUser(config.path());
        kwin_->giveToUser(temp.path());
        return std::make_unique<Program>(
            QStringList{"--port", pty.path(), "--auto", "--keys", "x11"}, g_display,
            kwin_->asUser(false) +
                QStringList{"XDG_SESSION_TYPE=wayland", "XDG_CONFIG_HOME=" + config.path(),
                            "TMPDIR=" + temp.path(),
                            "QT_LOGGING_RULES=kestrafin.follow.debug=true"} +
                environment +
                // The copy runs in the build's binary's place, which comes as $1.
                QStringList{"sh", "-c", "shift; exec \"$0\" \"$@\"",
                            kwin_->reachable(QStringLiteral(KESTRAFIN_BINARY))},
            kwin_->runtimePath());
    }

    static QString pluginName(Program& app)
    {
        static const QRegularExpression line(QStringLiteral("KWin runs the script \"([^\"]+)\""));
        return line.match(app.errors()).captured(1);
    }

private slots:
    void initTestCase()
    {
        kwin_ = std::make_unique<KWinSession>();
        QString why;
        if (!kwin_->start(why))
            unavailable(why);
    }

    void cleanupTestCase() { kwin_.reset(); }

    void init() { failOnUnexpectedWarnings(); }

    void profileFollowsTheResourceClass()
    {
        QTemporaryDir config, temp;
        Pty pty;
        const std::unique_ptr<Program> app = startProgram(config, temp, pty);
        QVERIFY(app->waitForWindow());
        // The order matters: each new window is activated, so each is a switch.
        const std::pair<const char*, const char*> steps[] = {
            {"game-one", R"(profile "game-one" for window class "tst_KWinFollow" / "game-one")"},
            {"editor", R"(start profile for window class "tst_KWinFollow" / "editor")"},
            {"Zelda-TWO", R"(profile "game-two" for window class "tst_KWinFollow" / "Zelda-TWO")"},
        };
        for (const auto& [appId, trace] : steps) {
            kwin_->startClient(appId);
            QTRY_VERIFY2_WITH_TIMEOUT(app->errors().contains(trace), qPrintable(app->errors()),
                                      15000);
        }
        // A window that was active before, activated again.
        kwin_->activate("game-one");
        QTRY_VERIFY2_WITH_TIMEOUT(app->errors().count(steps[0].second) == 2,
                                  qPrintable(app->errors()), 15000);
        // KWin has read the script: nothing of it is left on disk while the program runs.
        QVERIFY(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        const QString plugin = pluginName(*app);
        QVERIFY(kwin_->scriptLoaded(plugin));
        // Another program on the bus cannot choose the profile; KWin's next report, which
        // follows the forged one, shows that the program has seen it.
        const QString bus = ':' + plugin.section('-', -1);
        kwin_->run({"dbus-send", "--session", "--print-reply", "--dest=" + bus,
                    "/org/orrendal/Kestrafin/ActiveWindow",
                    "org.orrendal.Kestrafin.ActiveWindow.activated", "string:", "string:Zelda-TWO",
                    "int32:0"});
        kwin_->activate("editor");
        QTRY_VERIFY2_WITH_TIMEOUT(app->errors().count(steps[1].second) == 2,
                                  qPrintable(app->errors()), 15000);
        QCOMPARE(app->errors().count(R"(profile "game-two")"), 1);
        app->probe->requestClose(app->window);
        QVERIFY(app->process.waitForFinished(15000));
        QCOMPARE(app->process.exitCode(), 0);
        QVERIFY(!kwin_->scriptLoaded(plugin));
    }

    void everyEndUnloadsTheScript_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("window closed") << 0;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void everyEndUnloadsTheScript()
    {
        QFETCH(int, signal);
        // The window active when the program starts chooses its profile at once.
        kwin_->startClient("Zelda-TWO");
        kwin_->activate("Zelda-TWO");
        QTemporaryDir config, temp;
        Pty pty;
        const std::unique_ptr<Program> app = startProgram(config, temp, pty);
        QVERIFY(app->waitForWindow());
        QTRY_VERIFY2_WITH_TIMEOUT(
            app->errors().contains(
                R"(profile "game-two" for window class "tst_KWinFollow" / "Zelda-TWO")"),
            qPrintable(app->errors()), 15000);
        const QString plugin = pluginName(*app);
        QVERIFY(kwin_->scriptLoaded(plugin));
        if (signal == 0)
            app->probe->requestClose(app->window);
        else
            ::kill(static_cast<pid_t>(app->process.processId()), signal);
        QVERIFY(app->process.waitForFinished(15000));
        QVERIFY(!kwin_->scriptLoaded(plugin));
        QVERIFY(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    // On KWin's screen, where KWin reports the program's own window too.
    void ownWindowLeavesTheProfile()
    {
        for (const char* appId : {"editor", "Zelda-TWO"})
            kwin_->startClient(appId);
        kwin_->activate("Zelda-TWO");
        QTemporaryDir config, temp;
        Pty pty;
        const std::unique_ptr<Program> app = startProgram(
            config, temp, pty, {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-0"});
        const QString game =
            R"(profile "game-two" for window class "tst_KWinFollow" / "Zelda-TWO")";
        QTRY_VERIFY2_WITH_TIMEOUT(app->errors().contains(game), qPrintable(app->errors()), 15000);
        kwin_->activate("org.orrendal.Kestrafin");
        kwin_->activate("Zelda-TWO");
        kwin_->activate("editor");
        // KWin's reports arrive in order: the last one's line says the others are in.
        QTRY_VERIFY2_WITH_TIMEOUT(
            app->errors().contains(R"(start profile for window class "tst_KWinFollow" / "editor")"),
            qPrintable(app->errors()), 15000);
        QCOMPARE(app->errors().count(game), 1);
        QVERIFY2(!app->errors().contains("Kestrafin\""), qPrintable(app->errors()));
        ::kill(static_cast<pid_t>(app->process.processId()), SIGTERM);
        QVERIFY(app->process.waitForFinished(15000));
    }

    // A Wayland session whose bus has no KWin (GNOME's, a bare compositor's).
    void otherWaylandDesktopsSaySo()
    {
        QProcess bus;
        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QVERIFY(bus.waitForStarted(15000));
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), 15000);
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        Pty pty;
        Program app({"--port", pty.path(), "--auto", "--keys", "x11"}, g_display,
                    {"env", "-u", "SWAYSOCK", "-u", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE=wayland",
                     "DBUS_SESSION_BUS_ADDRESS=" + address});
        QVERIFY(app.waitForWindow());
        QTRY_VERIFY2_WITH_TIMEOUT(app.errors().contains("--auto: this desktop does not tell "
                                                        "programs which window is active"),
                                  qPrintable(app.errors()), 15000);
        app.probe->requestClose(app.window);
        QVERIFY(app.exitsCleanly(15000));
        bus.terminate();
        bus.waitForFinished(5000);
    }
};

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--client") == 0)
        return runClient(argc, argv);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    XvfbServer server;
    std::string why;
    if (!server.start(why, 1024, 768)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    g_display = server.display();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    KWinFollowTest test;
    const int status = QTest::qExec(&test, argc, argv);
    return status == 0 && test.missing ? 77 : status;
}

#include "tst_KWinFollow.moc"
