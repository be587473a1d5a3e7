// SPDX-License-Identifier: MIT
// --auto under Sway, headless on a user of its own: the profile follows the app_id of
// the focused Wayland window, as Sway's IPC reports it. Sway has no input devices here,
// so the test reads the switch from the program's debug line; the keys' side of a
// switch is the X11 test's.
#include "fixtures/e2e/CompositorClient.h"
#include "fixtures/e2e/Program.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"
#include "support/XvfbTestMain.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace programUnderTest;
using namespace compositorClient;

// The user Sway runs as; ensureUser must have made it before getpwnam reads its uid and gid, and
// the runtime directory is handed to it.
constexpr char kUser[] = "kestrafin-sway";

} // namespace

class SwayFollowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir runtime_;
    // Sway is started under setpriv as kUser, with its output merged so that a failed start can
    // report what Sway printed.
    QProcess sway_;
    // The full path of Sway's IPC socket, given to swaymsg with -s and to the program as SWAYSOCK.
    QString ipcSocket_;
    // A bare socket name, which clients resolve against XDG_RUNTIME_DIR.
    QString waylandSocket_;
    // Clients live until cleanupTestCase, so every window stays in Sway's tree while focus moves
    // among them.
    std::vector<std::unique_ptr<QProcess>> clients_;

    // With CI=true a missing prerequisite fails the test; elsewhere it skips it.
    void unavailable(const QString& why)
    {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL(qPrintable(why));
        QSKIP(qPrintable(why));
    }

    // On a timeout the output is whatever came, possibly nothing, so callers poll instead of
    // trusting one reply.
    QString swaymsg(const QStringList& arguments)
    {
        QProcess message;
        message.start("swaymsg", QStringList{"-s", ipcSocket_} + arguments);
        message.waitForFinished(15000);
        return QString::fromUtf8(message.readAllStandardOutput());
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            unavailable("Sway needs a user of its own, which only root can make and run as");
        QString why;
        if (!ensureUser(kUser, why))
            unavailable(why);
        const passwd* user = ::getpwnam(kUser);
        // Sway, running as kUser, creates its sockets in this directory, so it must own it; mode
        // 0700 keeps it to that user alone.
        QVERIFY(::chown(QFile::encodeName(runtime_.path()).constData(), user->pw_uid,
                        user->pw_gid) == 0);
        QVERIFY(::chmod(QFile::encodeName(runtime_.path()).constData(), 0700) == 0);
        QFile config(runtime_.filePath("config"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // With XWayland off, every window is a native Wayland client whose app_id it sets itself.
        config.write("xwayland disable\n");
        config.close();
        const QString dir = runtime_.path();
        sway_.setProcessChannelMode(QProcess::MergedChannels);
        // env -i clears the environment, so Sway sees only these variables: a headless backend, a
        // software renderer and no input devices required.
        sway_.start("setpriv", {QStringLiteral("--reuid=%1").arg(user->pw_uid),
                                QStringLiteral("--regid=%1").arg(user->pw_gid), "--init-groups",
                                "env", "-i", "HOME=" + dir, "XDG_RUNTIME_DIR=" + dir,
                                "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                                "WLR_LIBINPUT_NO_DEVICES=1", "sway", "-c", config.fileName()});
        if (!sway_.waitForStarted(15000))
            unavailable("sway cannot be started: " + sway_.errorString());
        QElapsedTimer t;
        t.start();
        // The directory is checked every 50 ms until both sockets exist, 15 seconds pass or Sway
        // exits.
        while (t.elapsed() < 15000 && (ipcSocket_.isEmpty() || waylandSocket_.isEmpty()) &&
               sway_.state() == QProcess::Running) {
            QTest::qWait(50);
            // QDir::System is needed for sockets to be listed; the wayland-N.lock beside the
            // socket is skipped so the name kept is the socket's.
            for (const QString& name : QDir(dir).entryList(QDir::System)) {
                if (name.startsWith("sway-ipc."))
                    ipcSocket_ = dir + '/' + name;
                else if (name.startsWith("wayland-") && !name.endsWith(".lock"))
                    waylandSocket_ = name;
            }
        }
        if (ipcSocket_.isEmpty() || waylandSocket_.isEmpty())
            unavailable("sway did not start headless: " + QString::fromLocal8Bit(sway_.readAll()));
    }

    void cleanupTestCase()
    {
        for (auto& client : clients_) {
            client->kill();
            client->waitForFinished();
        }
        sway_.terminate();
        if (!sway_.waitForFinished(5000))
            sway_.kill();
    }

    void init() { failOnUnexpectedWarnings(); }

    void profileFollowsTheAppId()
    {
        // XDG_CONFIG_HOME points here, so the program reads its profiles from kestrafin/profiles
        // below it.
        QTemporaryDir config;
        const QString profiles = config.filePath("kestrafin/profiles");
        QVERIFY(QDir().mkpath(profiles));
        // game-one matches exactly and game-two by a pattern; the trace for "Zelda-TWO" expects
        // "*two*" to match despite the case, and "editor" matches neither.
        const std::pair<const char*, const char*> files[] = {
            {"game-one", R"({"match": ["game-one"], "buttons": {"A": "z"}})"},
            {"game-two", R"({"match": ["*two*"], "buttons": {"A": "x"}})"},
        };
        for (const auto& [name, text] : files) {
            QFile file(profiles + '/' + name + ".json");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        Pty pty;
        // The debug rule makes the program log each switch, which app.errors() reads back.
        Program app({"--port", pty.path(), "--auto"}, g_display,
                    {"env", "SWAYSOCK=" + ipcSocket_, "XDG_CONFIG_HOME=" + config.path(),
                     "QT_LOGGING_RULES=kestrafin.follow.debug=true"});
        QVERIFY(app.waitForWindow());
        // The order matters: each focus is a switch.
        const std::pair<const char*, const char*> steps[] = {
            {"game-one", R"(profile "game-one" for window class "game-one")"},
            {"editor", R"(start profile for window class "editor")"},
            {"Zelda-TWO", R"(profile "game-two" for window class "Zelda-TWO")"},
        };
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.insert("WAYLAND_DISPLAY", waylandSocket_);
        env.insert("QT_QPA_PLATFORM", "wayland");
        for (const auto& [appId, trace] : steps) {
            auto client = std::make_unique<QProcess>();
            client->setProcessEnvironment(env);
            // This same binary relaunched with --client and the app_id; main sends it to
            // runClient.
            client->start(QCoreApplication::applicationFilePath(), {"--client", appId});
            QVERIFY(client->waitForStarted(15000));
            clients_.push_back(std::move(client));
            // Focusing waits until the app_id shows in the tree, so the focus command below has a
            // window to act on.
            QTRY_VERIFY_WITH_TIMEOUT(
                swaymsg({"-t", "get_tree"}).contains(QStringLiteral("\"%1\"").arg(appId)), 15000);
        }
        for (const auto& [appId, trace] : steps) {
            // The anchors ^ and $ keep the criterion from matching another app_id that merely
            // contains this one.
            swaymsg({QStringLiteral("[app_id=\"^%1$\"] focus").arg(appId)});
            QTRY_VERIFY2_WITH_TIMEOUT(app.errors().contains(trace), qPrintable(app.errors()),
                                      15000);
        }
        // Closing must end the program with exit code 0.
        app.probe->requestClose(app.window);
        QVERIFY(app.process.waitForFinished(15000));
        QCOMPARE(app.process.exitCode(), 0);
    }
};

int main(int argc, char* argv[])
{
    // The client mode takes exactly one argument after --client.
    if (argc == 3 && qstrcmp(argv[1], "--client") == 0)
        return runClient(argc, argv);
    return runOnPrivateXvfb<SwayFollowTest>(argc, argv, g_display);
}

#include "tst_SwayFollow.moc"
