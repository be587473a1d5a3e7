// SPDX-License-Identifier: MIT
//
// Runs inside a Weston session in a guest (see weston_session.sh): the program types
// into a native Wayland client as a user would see it, and through XTest into an X11
// client on Xwayland only.
#include "evdev_probe.h"
#include "keys/UinputKeySink.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <utility>
// After Qt: Xlib's macros would clash with its names.
#include <X11/Xlib.h>

namespace {

// Software emulation is slow and the machine is shared: these only bound a hang.
constexpr int kAppears = 90000;
constexpr int kArrives = 30000;
// Long past the session's key repeat delay (weston_session.sh), so that a key the
// client still takes for held would have repeated.
constexpr int kQuiet = 3000;

// The letters the pad types, by their evdev code as Wayland clients receive it.
QString letterOfCode(int code)
{
    static const QHash<int, QString> letters{{30, "A"}, {48, "B"}, {31, "S"}, {20, "T"},
                                             {22, "U"}, {32, "D"}, {38, "L"}, {19, "R"}};
    return letters.value(code, QStringLiteral("?%1").arg(code));
}

// A client that logs the keys it receives, read line by line as "+A" and "-A". The
// client repeats a held key itself, so a press of a key that is down counts as a
// repeat, apart from the changes.
class KeyLog
{
public:
    enum class Format
    {
        westonEventdemo,
        xev
    };

    explicit KeyLog(Format format) : format_(format) {}
    ~KeyLog()
    {
        process_.kill();
        process_.waitForFinished();
    }

    void start()
    {
        // Line-buffered, or the lines sit in the client's buffer while the test waits.
        if (format_ == Format::westonEventdemo)
            process_.start(QStringLiteral("stdbuf"),
                           {QStringLiteral("-oL"), QStringLiteral("weston-eventdemo"),
                            QStringLiteral("--log-key")});
        else
            process_.start(QStringLiteral("stdbuf"),
                           {QStringLiteral("-oL"), QStringLiteral("xev"), QStringLiteral("-event"),
                            QStringLiteral("keyboard")});
        QVERIFY2(process_.waitForStarted(), qPrintable(process_.errorString()));
    }

    // Waits until count changes have come after those already taken, or the deadline;
    // returns them.
    QString nextChanges(int count, int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (changes_.size() - taken_ < count && waited.elapsed() < timeoutMs) {
            if (process_.state() == QProcess::NotRunning)
                return QStringLiteral("(client ended) ") + changes_.mid(taken_).join(' ');
            process_.waitForReadyRead(100);
            readLines();
        }
        const QStringList next = changes_.mid(taken_, count);
        taken_ += next.size();
        return next.join(' ');
    }

    // Everything the client logs within a while, changes and repeats alike.
    QString anythingWithin(int ms)
    {
        const qsizetype changes = changes_.size();
        const int repeats = repeats_;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            process_.waitForReadyRead(100);
            readLines();
        }
        QStringList seen = changes_.mid(changes);
        taken_ = changes_.size();
        if (repeats_ > repeats)
            seen << QStringLiteral("%1 repeats").arg(repeats_ - repeats);
        return seen.join(' ');
    }

    QStringList held() const { return QStringList(down_.begin(), down_.end()); }

    // The client's own lines since the last call, for the record.
    QStringList takeLines() { return std::exchange(lines_, {}); }

private:
    void readLines()
    {
        static const QRegularExpression westonKey(
            QStringLiteral("^key key: (\\d+), unicode: \\d+, state: (pressed|released)"));
        static const QRegularExpression xevEvent(QStringLiteral("^(KeyPress|KeyRelease) event"));
        static const QRegularExpression xevKeysym(
            QStringLiteral("\\(keysym 0x[0-9a-f]+, (\\w+)\\)"));

        pending_ += process_.readAllStandardOutput();
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(end));
            pending_.remove(0, end + 1);
            lines_ << line;
            if (const auto key = westonKey.match(line); key.hasMatch()) {
                add(key.captured(2) == QLatin1String("pressed"),
                    letterOfCode(key.captured(1).toInt()));
            } else if (const auto event = xevEvent.match(line); event.hasMatch()) {
                xevPressed_ = event.captured(1) == QLatin1String("KeyPress");
                xevPending_ = true;
            } else if (const auto keysym = xevKeysym.match(line);
                       keysym.hasMatch() && xevPending_) {
                xevPending_ = false;
                add(xevPressed_, keysym.captured(1).toUpper());
            }
        }
    }

    void add(bool pressed, const QString& letter)
    {
        if (pressed && down_.contains(letter)) {
            ++repeats_;
            return;
        }
        if (pressed)
            down_.insert(letter);
        else
            down_.remove(letter);
        changes_ << (pressed ? "+" : "-") + letter;
    }

    Format format_;
    QProcess process_;
    QByteArray pending_;
    QStringList lines_;
    QStringList changes_;
    qsizetype taken_ = 0;
    int repeats_ = 0;
    QSet<QString> down_;
    bool xevPressed_ = false;
    bool xevPending_ = false;
};

// The program on the offscreen platform: in a Wayland session, as a user would start
// it from a terminal there.
struct Program
{
    Pty line;
    QProcess process;

    void start(const QString& keys)
    {
        QVERIFY(line.ok());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(KESTRAFIN_BINARY),
                      {QStringLiteral("--keys"), keys, QStringLiteral("--connect"),
                       QStringLiteral("--port"), line.path()});
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    }

    // The line drops what comes before the port is open, and the client takes keys
    // only once it has the focus: A is pressed until the client sees it, then released.
    void handshake(KeyLog& client)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            QVERIFY2(running(), "the program ended before the client saw a key");
            line.send("\xFE");
            QString seen = client.nextChanges(1, 3000);
            if (seen == QLatin1String("+A"))
                break;
            QVERIFY2(seen.isEmpty(), qPrintable(seen));
            // A press that was only slow comes now, with its release. A client that
            // got the focus with A held was told so on entry, and logs only the release.
            // Under load the release may come seconds after; the client may repeat A
            // meanwhile.
            line.send("\xFF");
            seen = client.anythingWithin(2000);
            if (!seen.isEmpty()) {
                QElapsedTimer released;
                released.start();
                // A program still starting may read both bytes as one batch, and the
                // newer byte of a batch is dropped: the release is sent again.
                while (client.held().contains(QStringLiteral("A")) &&
                       released.elapsed() < kArrives) {
                    line.send("\xFF");
                    seen += ' ' + client.anythingWithin(1000);
                }
                static const QRegularExpression onlyA(
                    QStringLiteral("^(\\+A )?(\\d+ repeats )*-A$"));
                QVERIFY2(onlyA.match(seen.simplified()).hasMatch(), qPrintable(seen));
                return;
            }
            QVERIFY2(waited.elapsed() < kAppears, "the client never saw A");
        }
        line.send("\xFF");
        QCOMPARE(client.nextChanges(1, kArrives), QStringLiteral("-A"));
    }

    bool running()
    {
        process.waitForFinished(0);
        return process.state() != QProcess::NotRunning;
    }

    bool endsCleanly()
    {
        process.terminate();
        return process.waitForFinished(kAppears) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// X repeats a held key as a release and a press of its own. The X11 client's log is
// to show only what the program sends.
bool xAutoRepeatOff()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XAutoRepeatOff(display);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

} // namespace

class WestonScenarios : public QObject
{
    Q_OBJECT

    Program program_;
    KeyLog native_{KeyLog::Format::westonEventdemo};

private slots:
    // The virtual keyboard joins the seat before the client maps and takes the focus,
    // as on a desktop where the program was started first.
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "this runs in a Weston session");
        program_.start(QStringLiteral("auto"));
        QVERIFY2(EvdevProbe::find(UinputKeySink::kDeviceName, kAppears),
                 "auto chose no virtual keyboard in a Wayland session");
        native_.start();
        program_.handshake(native_);
        native_.takeLines();
    }

    void init() { failOnUnexpectedWarnings(); }

    void reachesTheNativeClientInTableOrder_data()
    {
        QTest::addColumn<QByteArrayList>("samples");
        QTest::addColumn<QStringList>("changes"); // what the client sees after each

        QTest::newRow("A and Up, then all up")
            << QByteArrayList{"\xEE", "\xFF"} << QStringList{"+A +U", "-A -U"};
        QTest::newRow("every button, then none")
            << QByteArrayList{QByteArray(1, '\0'), "\xFF"}
            << QStringList{"+A +B +S +T +U +D +L +R", "-A -B -S -T -U -D -L -R"};
        QTest::newRow("a held key stays while another goes")
            << QByteArrayList{"\xEE", "\xEF", "\xFF"} << QStringList{"+A +U", "-A", "-U"};
    }

    void reachesTheNativeClientInTableOrder()
    {
        QFETCH(QByteArrayList, samples);
        QFETCH(QStringList, changes);

        for (qsizetype i = 0; i < samples.size(); ++i) {
            program_.line.send(samples[i].toStdString());
            const int count = int(changes[i].count(' ') + 1);
            QCOMPARE(native_.nextChanges(count, kArrives), changes[i]);
        }
        qInfo().noquote() << "the client logged:\n" + native_.takeLines().join('\n');
        // Released for good: the client's own repeat has stopped.
        QCOMPARE(native_.anythingWithin(kQuiet), QString());
    }

    // A pulled cable ends no device: the keys themselves must be let go.
    void releasesAHeldKeyWhenTheCableIsPulled()
    {
        Program program;
        program.start(QStringLiteral("uinput"));
        // The new keyboard joins the seat: the client keeps the focus.
        program.handshake(native_);
        program.line.send("\xF7");
        QCOMPARE(native_.nextChanges(1, kArrives), QStringLiteral("+T"));
        program.line.unplug();
        QCOMPARE(native_.nextChanges(1, kArrives), QStringLiteral("-T"));
        QCOMPARE(native_.anythingWithin(kQuiet), QString());
        QVERIFY(program.endsCleanly());
    }

    // Ends the shared program: after this, only the X11 scenario with its own.
    void releasesAHeldKeyOnSigterm()
    {
        program_.line.send("\xFB");
        QCOMPARE(native_.nextChanges(1, kArrives), QStringLiteral("+S"));
        QVERIFY(program_.endsCleanly());
        // The key-up, or the compositor's release of a keyboard that went away; either
        // way the client holds nothing and repeats nothing.
        const QString after = native_.anythingWithin(kQuiet);
        QVERIFY2(after.isEmpty() || after == QLatin1String("-S"), qPrintable(after));
        QCOMPARE(native_.held(), QStringList());
        QCOMPARE(native_.anythingWithin(kQuiet), QString());
    }

    // XTest types into the X server, which is Xwayland here: its own clients get the
    // letters, a native client with the focus gets nothing.
    void xtestReachesXwaylandClientsOnly()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "Weston started no Xwayland");
        QVERIFY2(xAutoRepeatOff(), "cannot open Xwayland's display");
        KeyLog x11(KeyLog::Format::xev);
        x11.start();
        Program program;
        program.start(QStringLiteral("x11"));
        program.handshake(x11);
        program.line.send("\xEE");
        QCOMPARE(x11.nextChanges(2, kArrives), QStringLiteral("+A +U"));
        program.line.send("\xFF");
        QCOMPARE(x11.nextChanges(2, kArrives), QStringLiteral("-A -U"));

        // A native window mapped last has the focus.
        KeyLog native(KeyLog::Format::westonEventdemo);
        native.start();
        QTest::qWait(kQuiet);
        program.line.send("\xEE");
        QCOMPARE(native.anythingWithin(kQuiet), QString());
        program.line.send("\xFF");
        QCOMPARE(native.anythingWithin(kQuiet), QString());
        QVERIFY(program.endsCleanly());

        // Nothing, though it had the focus: the same pad through uinput reaches it.
        Program throughUinput;
        throughUinput.start(QStringLiteral("uinput"));
        throughUinput.handshake(native);
        QVERIFY(throughUinput.endsCleanly());
    }
};

QTEST_GUILESS_MAIN(WestonScenarios)
#include "weston_scenarios.moc"
