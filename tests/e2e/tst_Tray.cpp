// SPDX-License-Identifier: MIT
// The real binary with --tray and --hidden, on a private X server and a private session
// bus where a StatusNotifierWatcher stand-in plays the desktop's panel: the item
// registers, --hidden maps no window, Activate shows and hides it, a panel that starts
// late still gets the item, closing hides while the pad goes on typing, and with no
// panel at all the window shows.
#include "fixtures/e2e/Program.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"
#include "support/X11Probe.h"
#include "support/XvfbTestMain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <memory>

namespace {

using namespace programUnderTest;

const std::string kTitle = "Kestrafin - by Orrendal";

// A session bus of the test's own, so that Qt starts none through dbus-launch and no
// desktop's panel sees the test's icons.
class SessionBus
{
public:
    SessionBus()
    {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (daemon_.waitForStarted(15000) && daemon_.waitForReadyRead(15000))
            address = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~SessionBus()
    {
        daemon_.terminate();
        daemon_.waitForFinished(15000);
    }
    QString address;

private:
    QProcess daemon_;
};

// The panel's part: tests/support/sni_watcher.py, its lines read as they come.
class Watcher
{
public:
    explicit Watcher(const QString& address)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's, which has python3-dbus, whatever python3 comes first on PATH.
        process_.start("/usr/bin/python3", {SNI_WATCHER});
    }
    ~Watcher()
    {
        process_.kill();
        process_.waitForFinished(15000);
    }
    // The rest of the first line that begins with what, once it has come.
    QString waitFor(const QString& what)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                lines_ << line;
            }
            for (qsizetype i = 0; i < lines_.size(); ++i) {
                if (lines_[i] == what || lines_[i].startsWith(what + ' ')) {
                    const QString rest = lines_[i].mid(what.size() + 1);
                    lines_.remove(0, i + 1);
                    return rest.isNull() ? QStringLiteral("") : rest;
                }
            }
            process_.waitForReadyRead(50);
        }
        return {};
    }
    // The bus name of the next item that registers.
    QString waitForItem() { return waitFor("item").section(' ', 0, 0); }
    void tell(const QString& line) { process_.write((line + '\n').toUtf8()); }

private:
    QProcess process_;
    QStringList lines_;
};

void activate(const QString& address, const QString& item)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, "test");
    QDBusMessage call = QDBusMessage::createMethodCall(item, "/StatusNotifierItem",
                                                       "org.kde.StatusNotifierItem", "Activate");
    call << 0 << 0;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 15000);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
}

} // namespace

class TrayTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SessionBus> bus_;

    bool mapped(Program& app) { return app.probe->findWindow(kTitle) != 0; }

private slots:
    void init()
    {
        failOnUnexpectedWarnings();
        bus_ = std::make_unique<SessionBus>();
        QVERIFY(!bus_->address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address.toUtf8());
    }
    void cleanup() { bus_.reset(); }

    void hiddenWaitsInTheTrayUntilActivated()
    {
        Watcher watcher(bus_->address);
        QCOMPARE(watcher.waitFor("ready"), QString(""));
        Program app({"--hidden"});
        const QString item = watcher.waitForItem();
        QVERIFY(!item.isEmpty());
        // Read back from the program once it runs its loop: the show it did not do would
        // have reached the server by then.
        QCOMPARE(watcher.waitFor("tooltip " + item),
                 QStringLiteral("Kestrafin: COM8, disconnected, profile Default"));
        QVERIFY(!mapped(app));
        activate(bus_->address, item);
        QTRY_VERIFY_WITH_TIMEOUT(mapped(app), 15000);
        activate(bus_->address, item);
        QTRY_VERIFY_WITH_TIMEOUT(!mapped(app), 15000);
        ::kill(static_cast<pid_t>(app.process.processId()), SIGTERM);
        QVERIFY(app.exitsCleanly(15000));
        QVERIFY(!app.errors().contains("no system tray"));
    }

    void aPanelThatStartsLateGetsTheIcon_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("shown");
        QTest::newRow("--tray") << QStringList{"--tray"} << true;
        QTest::newRow("--hidden, within its wait") << QStringList{"--hidden"} << false;
    }
    void aPanelThatStartsLateGetsTheIcon()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, shown);
        qputenv("QT_LOGGING_RULES", "kestrafin.app.debug=true");
        Program app(arguments);
        qunsetenv("QT_LOGGING_RULES");
        QTRY_VERIFY_WITH_TIMEOUT(app.errors().contains("no system tray yet"), 15000);
        if (shown)
            QVERIFY(app.waitForWindow());
        Watcher watcher(bus_->address);
        const QString item = watcher.waitForItem();
        QVERIFY(!item.isEmpty());
        QVERIFY(!watcher.waitFor("tooltip " + item).isEmpty());
        QCOMPARE(mapped(app), shown);
        ::kill(static_cast<pid_t>(app.process.processId()), SIGTERM);
        QVERIFY(app.exitsCleanly(15000));
    }

    void withoutATrayHiddenShowsTheWindow()
    {
        Program app({"--hidden"});
        QVERIFY(app.waitForWindow());
        QTRY_VERIFY_WITH_TIMEOUT(
            app.errors().contains("kestrafin: no system tray to hide in: showing the window\n"),
            15000);
        // Without a tray to come back from, the close box ends the program.
        app.probe->requestClose(app.window);
        QVERIFY(app.exitsCleanly(15000));
    }

    void closingHidesAndThePadGoesOnTyping()
    {
        Watcher watcher(bus_->address);
        QCOMPARE(watcher.waitFor("ready"), QString(""));
        Pty pty;
        Program app({"--tray", "--port", pty.path(), "--connect"});
        QVERIFY(app.waitForWindow());
        QVERIFY(app.waitForConnection());
        const QString item = watcher.waitForItem();
        QVERIFY(!item.isEmpty());
        app.probe->requestClose(app.window);
        QTRY_VERIFY_WITH_TIMEOUT(!mapped(app), 15000);
        QCOMPARE(app.process.state(), QProcess::Running);
        app.probe->focusRecorder();
        pty.send("\xFE"); // A
        std::vector<X11Probe::Key> keys = app.keysWithin(15000, 8);
        QVERIFY(!keys.empty());
        QCOMPARE(keys.front().letter, 'a');
        QVERIFY(keys.front().down);
        pty.send("\xFF");
        keys = app.keysWithin(15000, 8);
        QVERIFY(!keys.empty());
        QCOMPARE(keys.front().letter, 'a');
        QVERIFY(!keys.front().down);
        // The menu's entries, the connection's caption as the button has it.
        watcher.tell("menu " + item);
        QCOMPARE(watcher.waitFor("menu " + item),
                 QStringLiteral("Show|Desconectar|Profile|Follow the active window|"
                                "Start at login|Quit"));
        pty.send("\xFE");
        QVERIFY(!app.keysWithin(15000, 1).empty());
        // Quit with A held: every key let go, the program ends.
        watcher.tell("click " + item + " Quit");
        QCOMPARE(watcher.waitFor("clicked " + item), QStringLiteral("Quit"));
        QVERIFY2(app.exitsCleanly(15000), qPrintable(app.errors()));
        QTRY_COMPARE_WITH_TIMEOUT(app.probe->lettersDown(), std::string(), 15000);
    }

    void theMenuConnectsAsTheButtonDoes()
    {
        Watcher watcher(bus_->address);
        QCOMPARE(watcher.waitFor("ready"), QString(""));
        Pty pty;
        Program app({"--tray", "--port", pty.path()});
        QVERIFY(app.waitForWindow());
        const QString item = watcher.waitForItem();
        QVERIFY(!item.isEmpty());
        QCOMPARE(watcher.waitFor("tooltip " + item),
                 QStringLiteral("Kestrafin: %1, disconnected, profile Default").arg(pty.path()));
        watcher.tell("click " + item + " Conectar");
        QCOMPARE(watcher.waitFor("clicked " + item), QStringLiteral("Conectar"));
        QVERIFY(app.waitForConnection());
        QCOMPARE(watcher.waitFor("tooltip " + item),
                 QStringLiteral("Kestrafin: %1, connected, profile Default").arg(pty.path()));
        watcher.tell("click " + item + " Desconectar");
        QVERIFY(app.waitForCaption("Conectar"));
        ::kill(static_cast<pid_t>(app.process.processId()), SIGTERM);
        QVERIFY(app.exitsCleanly(15000));
    }
};

int main(int argc, char* argv[])
{
    return runOnPrivateXvfb<TrayTest>(argc, argv, g_display);
}

#include "tst_Tray.moc"
