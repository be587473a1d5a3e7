// SPDX-License-Identifier: MIT
// --auto under KWin's Wayland session, on a virtual screen, as a user of its own with a
// session bus of its own: the profile follows the resourceClass (a Wayland window's
// app_id) that the program's KWin script reports, and every end of the program takes
// the script out of KWin again. KWin has no input devices here, so the test reads the
// switch from the program's debug line; the keys' side of a switch is the X11 test's.
#include "fixtures/e2e/CompositorClient.h"
#include "fixtures/e2e/Program.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"
#include "support/XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <map>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace programUnderTest;
using namespace compositorClient;

constexpr char kUser[] = "kestrafin-kwin";

} // namespace

class KWinFollowTest : public QObject
{
    Q_OBJECT

public:
    // KWin cannot run here: CTest counts the run as skipped.
    bool missing = false;

private:
    QTemporaryDir runtime_; // XDG_RUNTIME_DIR: KWin's wayland-0, the bus address
    QTemporaryDir home_;    // HOME: the copy of KWin, the test's scripts, the profiles
    QProcess kwin_;
    QString kwinLog_;
    QString bus_;
    QString owner_;
    std::map<QString, std::unique_ptr<QProcess>> clients_;
    int scripts_ = 0;

    void unavailable(const QString& why)
    {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL(qPrintable(why));
        missing = true;
        QSKIP(qPrintable(why));
    }

    // The start of a command that runs as KWin's user in KWin's session.
    QStringList asUser(bool clean = true) const
    {
        const passwd* user = ::getpwnam(kUser);
        QStringList command{"setpriv", QStringLiteral("--reuid=%1").arg(user->pw_uid),
                            QStringLiteral("--regid=%1").arg(user->pw_gid), "--init-groups", "env"};
        if (clean)
            command << "-i"
                    << "PATH=/usr/bin:/bin";
        else // the program's own environment, less what would point it at another desktop
            command << "-u"
                    << "SWAYSOCK"
                    << "-u"
                    << "WAYLAND_DISPLAY";
        command << "HOME=" + home_.path() << "XDG_RUNTIME_DIR=" + runtime_.path();
        if (!bus_.isEmpty())
            command << "DBUS_SESSION_BUS_ADDRESS=" + bus_;
        return command;
    }

    QString runAsUser(const QStringList& command)
    {
        QProcess process;
        const QStringList full = asUser() + command;
        process.start(full.first(), full.mid(1));
        process.waitForFinished(15000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QString kwinCall(const QString& path, const QString& method, const QStringList& arguments)
    {
        return runAsUser(QStringList{"dbus-send", "--session", "--print-reply=literal",
                                     "--dest=org.kde.KWin", path, method} +
                         arguments);
    }

    bool scriptLoaded(const QString& pluginName)
    {
        return kwinCall("/Scripting", "org.kde.kwin.Scripting.isScriptLoaded",
                        {"string:" + pluginName})
            .endsWith("true");
    }

    void giveToUser(const QString& path)
    {
        QCOMPARE(QProcess::execute("chown", {"-R", owner_, path}), 0);
    }

    // KWin's own way of activating a window: a script of the test's, run until it finds
    // the window (one that is still mapping is not there yet) and says so in KWin's log.
    void activate(const QString& appId)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 15000) {
            const QString name = QStringLiteral("kestrafin-test-%1").arg(++scripts_);
            QFile script(home_.filePath(name + ".js"));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("var all = workspace.clientList();\n"
                                        "for (var i = 0; i < all.length; ++i) {\n"
                                        "    if (String(all[i].resourceClass) == \"%1\") {\n"
                                        "        workspace.activeClient = all[i];\n"
                                        "        print(\"%2 activated\");\n"
                                        "    }\n"
                                        "}\n")
                             .arg(appId, name)
                             .toUtf8());
            script.close();
            giveToUser(script.fileName());
            const QString id = kwinCall("/Scripting", "org.kde.kwin.Scripting.loadScript",
                                        {"string:" + script.fileName(), "string:" + name})
                                   .section(' ', -1);
            QVERIFY2(id.toInt() >= 0 && !id.isEmpty(), qPrintable(id));
            kwinCall('/' + id, "org.kde.kwin.Script.run", {});
            // It runs once KWin has read its file; it finds the window at once or never.
            QElapsedTimer ran;
            ran.start();
            while (ran.elapsed() < 1000 && !kwinLog().contains(name + " activated"))
                QTest::qWait(20);
            kwinCall("/Scripting", "org.kde.kwin.Scripting.unloadScript", {"string:" + name});
            if (kwinLog().contains(name + " activated"))
                return;
        }
        QFAIL(qPrintable("KWin has no window of class " + appId + ":\n" + kwinLog()));
    }

    QString kwinLog()
    {
        kwinLog_ += QString::fromLocal8Bit(kwin_.readAll());
        return kwinLog_;
    }

    // A client window with this app_id, which KWin activates as it maps it.
    void startClient(const QString& appId)
    {
        auto client = std::make_unique<QProcess>();
        const QStringList command =
            asUser() + QStringList{"WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=wayland",
                                   QCoreApplication::applicationFilePath(), "--client", appId};
        client->start(command.first(), command.mid(1));
        QVERIFY(client->waitForStarted(15000));
        clients_[appId] = std::move(client);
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
        giveToUser(config.path());
        giveToUser(temp.path());
        return std::make_unique<Program>(
            QStringList{"--port", pty.path(), "--auto", "--keys", "x11"}, g_display,
            asUser(false) +
                QStringList{"XDG_SESSION_TYPE=wayland", "XDG_CONFIG_HOME=" + config.path(),
                            "TMPDIR=" + temp.path(),
                            "QT_LOGGING_RULES=kestrafin.follow.debug=true"} +
                environment,
            runtime_.path());
    }

    static QString pluginName(Program& app)
    {
        static const QRegularExpression line(QStringLiteral("KWin runs the script \"([^\"]+)\""));
        return line.match(app.errors()).captured(1);
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            unavailable("KWin needs a user of its own, which only root can make and run as");
        const QString installed = QStandardPaths::findExecutable("kwin_wayland");
        if (installed.isEmpty() || QStandardPaths::findExecutable("dbus-run-session").isEmpty())
            unavailable("kwin_wayland or dbus-run-session is not installed");
        QString why;
        if (!ensureUser(kUser, why))
            unavailable(why);
        const passwd* user = ::getpwnam(kUser);
        owner_ = QStringLiteral("%1:%2").arg(user->pw_uid).arg(user->pw_gid);
        // The installed binary carries file capabilities, which a sandbox may refuse to
        // run; a copy has none. Its name must stay: KWin picks its platform by it.
        const QString copy = home_.filePath("kwin_wayland");
        QVERIFY(QFile::copy(installed, copy));
        giveToUser(home_.path());
        giveToUser(runtime_.path());
        QVERIFY(::chmod(QFile::encodeName(runtime_.path()).constData(), 0700) == 0);
        const QString address = runtime_.filePath("bus-address");
        kwin_.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList command =
            asUser() + QStringList{"dbus-run-session",
                                   "--",
                                   "sh",
                                   "-c",
                                   "echo $$ > \"$1.pid\" && "
                                   "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > \"$1.new\" && "
                                   "mv \"$1.new\" \"$1\" && exec \"$0\" --virtual "
                                   "--no-lockscreen --no-global-shortcuts --width 800 "
                                   "--height 600",
                                   copy,
                                   address};
        kwin_.start(command.first(), command.mid(1));
        if (!kwin_.waitForStarted(15000))
            unavailable("KWin cannot be started: " + kwin_.errorString());
        QElapsedTimer t;
        t.start();
        bool answers = false;
        while (t.elapsed() < 30000 && !answers && kwin_.state() == QProcess::Running) {
            QTest::qWait(100);
            QFile file(address);
            if (bus_.isEmpty() && file.open(QIODevice::ReadOnly))
                bus_ = QString::fromUtf8(file.readAll());
            answers = !bus_.isEmpty() && QFile::exists(runtime_.filePath("wayland-0")) &&
                      runAsUser({"dbus-send", "--session", "--print-reply=literal",
                                 "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus.NameHasOwner", "string:org.kde.KWin"})
                          .endsWith("true");
        }
        if (!answers)
            unavailable("KWin did not start on a virtual screen: " + kwinLog());
    }

    void cleanupTestCase()
    {
        for (auto& [appId, client] : clients_) {
            client->kill();
            client->waitForFinished();
        }
        // dbus-run-session ends its bus once KWin has ended, but leaves KWin running
        // when it is the one told to end.
        QFile pid(runtime_.filePath("bus-address.pid"));
        const pid_t kwin = pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toInt() : 0;
        if (kwin > 0)
            ::kill(kwin, SIGTERM);
        if (!kwin_.waitForFinished(15000))
            kwin_.kill();
    }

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
            startClient(appId);
            QTRY_VERIFY2_WITH_TIMEOUT(app->errors().contains(trace), qPrintable(app->errors()),
                                      15000);
        }
        // A window that was active before, activated again.
        activate("game-one");
        QTRY_VERIFY2_WITH_TIMEOUT(app->errors().count(steps[0].second) == 2,
                                  qPrintable(app->errors()), 15000);
        // KWin has read the script: nothing of it is left on disk while the program runs.
        QVERIFY(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        const QString plugin = pluginName(*app);
        QVERIFY(scriptLoaded(plugin));
        app->probe->requestClose(app->window);
        QVERIFY(app->process.waitForFinished(15000));
        QCOMPARE(app->process.exitCode(), 0);
        QVERIFY(!scriptLoaded(plugin));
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
        if (!clients_.count("Zelda-TWO"))
            startClient("Zelda-TWO");
        activate("Zelda-TWO");
        QTemporaryDir config, temp;
        Pty pty;
        const std::unique_ptr<Program> app = startProgram(config, temp, pty);
        QVERIFY(app->waitForWindow());
        QTRY_VERIFY2_WITH_TIMEOUT(
            app->errors().contains(
                R"(profile "game-two" for window class "tst_KWinFollow" / "Zelda-TWO")"),
            qPrintable(app->errors()), 15000);
        const QString plugin = pluginName(*app);
        QVERIFY(scriptLoaded(plugin));
        if (signal == 0)
            app->probe->requestClose(app->window);
        else
            ::kill(static_cast<pid_t>(app->process.processId()), signal);
        QVERIFY(app->process.waitForFinished(15000));
        QVERIFY(!scriptLoaded(plugin));
        QVERIFY(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    // On KWin's screen, where KWin reports the program's own window too.
    void ownWindowLeavesTheProfile()
    {
        for (const char* appId : {"editor", "Zelda-TWO"}) {
            if (!clients_.count(appId))
                startClient(appId);
        }
        activate("Zelda-TWO");
        QTemporaryDir config, temp;
        Pty pty;
        const std::unique_ptr<Program> app = startProgram(
            config, temp, pty, {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-0"});
        const QString game =
            R"(profile "game-two" for window class "tst_KWinFollow" / "Zelda-TWO")";
        QTRY_VERIFY2_WITH_TIMEOUT(app->errors().contains(game), qPrintable(app->errors()), 15000);
        activate("org.orrendal.Kestrafin");
        activate("Zelda-TWO");
        activate("editor");
        // KWin's reports arrive in order: the last one's line says the others are in.
        QTRY_VERIFY2_WITH_TIMEOUT(
            app->errors().contains(R"(start profile for window class "tst_KWinFollow" / "editor")"),
            qPrintable(app->errors()), 15000);
        QCOMPARE(app->errors().count(game), 1);
        QVERIFY2(!app->errors().contains("Kestrafin\""), qPrintable(app->errors()));
        ::kill(static_cast<pid_t>(app->process.processId()), SIGTERM);
        QVERIFY(app->process.waitForFinished(15000));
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
