// SPDX-License-Identifier: MIT
//
// Runs inside a virtual machine whose kernel has uinput (see run-in-guest.sh): the
// program on a pseudo-terminal, its virtual keyboard read back as a compositor
// reads it.
#include "evdev_probe.h"
#include "keys/UinputKeySink.h"
#include "scenario_line.h"
#include "support/StrictWarnings.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <fcntl.h>
#include <grp.h>
#include <linux/input-event-codes.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kNobody = 65534;

const char* const kName = UinputKeySink::kDeviceName;

// Reads events until count key events have arrived, each of which must be followed
// by its report at once; returns them as "+A -A ...", or what went wrong.
QString readKeys(EvdevProbe& probe, int count)
{
    QStringList keys;
    while (keys.size() < count) {
        const auto event = probe.next(kArrives);
        if (!event)
            return keys.join(' ') + (probe.gone() ? " (device gone)" : " (nothing more)");
        if (event->type != EV_KEY)
            return keys.join(' ') + " unexpected " + QString::fromStdString(describe(*event));
        keys << QString::fromStdString(describe(*event));
        const auto report = probe.next(kArrives);
        if (!report || describe(*report) != "SYN")
            return keys.join(' ') + " without its report";
    }
    return keys.join(' ');
}

// Reads until the device is gone; returns the key events seen on the way and
// "gone", or what else happened.
QString untilGone(EvdevProbe& probe)
{
    QStringList seen;
    while (const auto event = probe.next(kArrives)) {
        const QString text = QString::fromStdString(describe(*event));
        if (text != QLatin1String("SYN"))
            seen << text;
    }
    seen << (probe.gone() ? QStringLiteral("gone") : QStringLiteral("still there"));
    return seen.join(' ');
}

// Key-ups written just before a device goes away reach only a reader that is
// quick enough: evdev answers a later read with the removal, and a compositor
// releases whatever a removed keyboard held. Either way the key is up.
bool releasedThenGone(const QString& seen, const QString& key)
{
    return seen == QLatin1String("gone") || seen == QStringLiteral("-%1 gone").arg(key);
}

// The program on the offscreen platform, sending through uinput.
struct Program
{
    ScenarioLine line;
    QProcess process;
    std::unique_ptr<EvdevProbe> probe;
    QByteArray errors;
    // Where nobody can reach the program: the tree may well sit in a folder of mode
    // 700 (root's home), which execve as nobody cannot enter.
    std::unique_ptr<QTemporaryDir> reachable;

    void start(const QStringList& extra = {}, bool asNobody = false)
    {
        QString binary = QStringLiteral(KESTRAFIN_BINARY);
        QProcessEnvironment environment = scenarioEnvironment();
        if (asNobody) {
            const QByteArray runtime = QDir::tempPath().toLocal8Bit() + "/runtime-nobody";
            ::mkdir(runtime.constData(), 0700);
            QCOMPARE(::chown(runtime.constData(), kNobody, kNobody), 0);
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromLatin1(runtime));
            QCOMPARE(::chown(line.path.toLocal8Bit().constData(), kNobody, kNobody), 0);
            reachable = std::make_unique<QTemporaryDir>();
            QVERIFY(reachable->isValid());
            const QString copy = reachable->filePath(QStringLiteral("kestrafin"));
            QVERIFY(QFile::copy(binary, copy));
            const auto everyoneRuns = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::ExeOther;
            QVERIFY(QFile::setPermissions(copy, everyoneRuns));
            QVERIFY(QFile::setPermissions(reachable->path(), everyoneRuns));
            binary = copy;
            process.setChildProcessModifier([] {
                if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                    _exit(126);
            });
        }
        process.setProcessEnvironment(environment);
        process.start(binary, QStringList{QStringLiteral("--keys"), QStringLiteral("uinput"),
                                          QStringLiteral("--connect"), QStringLiteral("--port"),
                                          line.path} +
                                  extra);
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    }

    // Waits for the virtual keyboard, then for the port to be open: the line drops
    // what was sent before, so A is pressed until it comes through, then released.
    // Waits for the virtual keyboard, then for the port to be open: the line drops
    // what was sent before, so A is pressed until it comes through, then released.
    // A press is sent again only once the line holds nothing, so that no leftover
    // can join a later sample's batch.
    void startConnected()
    {
        QVERIFY2(!EvdevProbe::find(kName, 0), "a virtual keyboard of an earlier run is left");
        start();
        QElapsedTimer waited;
        waited.start();
        while (!(probe = EvdevProbe::find(kName, 200))) {
            QVERIFY2(running(), "the program ended before its virtual keyboard appeared");
            QVERIFY2(waited.elapsed() < kAppears, "no device named \"Kestrafin pad\" appeared");
        }
        for (;;) {
            line.send(QByteArray("\xFE", 1));
            while (!line.drained()) {
                QVERIFY2(running(), "the program ended before the line was open");
                QTest::qSleep(50);
            }
            if (const auto event = probe->next(300)) {
                QCOMPARE(QString::fromStdString(describe(*event)), QStringLiteral("+A"));
                break;
            }
            QVERIFY2(waited.elapsed() < 2 * kAppears, "the line did not open");
        }
        QCOMPARE(QString::fromStdString(describe(*probe->next(kArrives))), QStringLiteral("SYN"));
        line.send(QByteArray("\xFF", 1));
        QCOMPARE(readKeys(*probe, 1), QStringLiteral("-A"));
    }

    bool running()
    {
        process.waitForFinished(0);
        return process.state() != QProcess::NotRunning;
    }

    // Collects stderr until it holds text, while the program keeps running.
    bool saysOnStderr(const QByteArray& text)
    {
        process.setReadChannel(QProcess::StandardError);
        while (!errors.contains(text)) {
            if (!process.waitForReadyRead(kAppears))
                return false;
            errors += process.readAllStandardError();
        }
        return true;
    }

    bool endsCleanly()
    {
        process.terminate();
        return process.waitForFinished(kAppears) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    void kill()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    ~Program() { kill(); }
};

} // namespace

class UinputScenarios : public QObject
{
    Q_OBJECT

    Program shared_;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(QStringLiteral("/dev/uinput")),
                 "this test runs in a guest with the uinput module loaded");
        QVERIFY(EvdevProbe::find(kName, 0) == nullptr);
        QVERIFY(shared_.line.master >= 0);
        shared_.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        shared_.startConnected();
    }

    void init() { failOnUnexpectedWarnings(); }

    // What failed may have left the shared program holding its device; the scenarios
    // after it need the name to themselves.
    void cleanup()
    {
        if (QTest::currentTestFailed())
            shared_.kill();
    }

    void advertisesOnlyThePadKeys()
    {
        QCOMPARE(shared_.probe->name(), std::string(kName));
        QCOMPARE(shared_.probe->types(), (std::vector<unsigned>{EV_SYN, EV_KEY}));
        std::vector<unsigned> padKeys{KEY_A, KEY_B, KEY_S, KEY_T, KEY_U, KEY_D, KEY_L, KEY_R};
        std::sort(padKeys.begin(), padKeys.end());
        QCOMPARE(shared_.probe->keys(), padKeys);
    }

    // Each sample is read back before the next is sent, so that the line cannot join
    // two of them into one batch. The kernel drops an event that repeats a key's
    // state, so only changes show.
    void sendsEachSampleInTableOrder_data()
    {
        QTest::addColumn<QByteArrayList>("samples");
        QTest::addColumn<QStringList>("keys"); // what each sample changes

        QTest::newRow("A and Up, then all up")
            << QByteArrayList{"\xEE", "\xFF"} << QStringList{"+A +U", "-A -U"};
        QTest::newRow("every button, then none")
            << QByteArrayList{QByteArray(1, '\0'), "\xFF"}
            << QStringList{"+A +B +S +T +U +D +L +R", "-A -B -S -T -U -D -L -R"};
        QTest::newRow("a held key stays while another changes")
            << QByteArrayList{"\xEE", "\xEF", "\xFF"} << QStringList{"+A +U", "-A", "-U"};
        // Right, then the batch's last byte (Left alone); nothing of the bytes between.
        QTest::newRow("a batch applies its first and last byte")
            << QByteArrayList{QByteArray("\x7F\xFE\x00\xBF", 4), "\xFF"}
            << QStringList{"+R +L -R", "-L"};
    }

    void sendsEachSampleInTableOrder()
    {
        QFETCH(QByteArrayList, samples);
        QFETCH(QStringList, keys);

        for (qsizetype i = 0; i < samples.size(); ++i) {
            shared_.line.send(samples[i]);
            QCOMPARE(readKeys(*shared_.probe, int(keys[i].count(' ') + 1)), keys[i]);
        }
    }

    void releasesAHeldKeyWhenTheDeviceIsLost()
    {
        shared_.line.send(QByteArray("\xF7", 1));
        QCOMPARE(readKeys(*shared_.probe, 1), QStringLiteral("+T"));
        shared_.line.unplug();
        QCOMPARE(readKeys(*shared_.probe, 1), QStringLiteral("-T"));
        QVERIFY(shared_.endsCleanly());
        QVERIFY(EvdevProbe::find(kName, 0) == nullptr);
    }

    void releasesAHeldKeyOnSigterm()
    {
        Program program;
        program.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.startConnected();
        program.line.send(QByteArray("\xFB", 1));
        QCOMPARE(readKeys(*program.probe, 1), QStringLiteral("+S"));
        QVERIFY(program.endsCleanly());
        const QString seen = untilGone(*program.probe);
        QVERIFY2(releasedThenGone(seen, QStringLiteral("S")), qPrintable(seen));
        QVERIFY(EvdevProbe::find(kName, 0) == nullptr);
    }

    // What stands behind every other path: whatever ends the device, even a program
    // killed outright, its keys end with it.
    void keysEndWithTheDevice_data()
    {
        QTest::addColumn<bool>("killProgram");
        QTest::newRow("sink destroyed") << false;
        QTest::newRow("program killed") << true;
    }

    void keysEndWithTheDevice()
    {
        QFETCH(bool, killProgram);

        if (killProgram) {
            Program program;
            program.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            program.startConnected();
            program.line.send(QByteArray("\xDF", 1));
            QCOMPARE(readKeys(*program.probe, 1), QStringLiteral("+D"));
            program.process.kill();
            QVERIFY(program.process.waitForFinished(kAppears));
            const QString seen = untilGone(*program.probe);
            QVERIFY2(releasedThenGone(seen, QStringLiteral("D")), qPrintable(seen));
        } else {
            std::string error;
            auto sink = UinputKeySink::open(nullptr, error);
            QVERIFY2(sink, error.c_str());
            auto probe = EvdevProbe::find(kName, kAppears);
            QVERIFY(probe);
            QCOMPARE(probe->node(), sink->eventNode());
            sink->sendKey('l', true);
            sink->sendKey('z', true); // not a key of the device: nothing
            QCOMPARE(readKeys(*probe, 1), QStringLiteral("+L"));
            sink.reset();
            const QString seen = untilGone(*probe);
            QVERIFY2(releasedThenGone(seen, QStringLiteral("L")), qPrintable(seen));
        }
        QVERIFY(EvdevProbe::find(kName, 0) == nullptr);
    }

    // A German user's AltGr keys: the layout's level-3 key, Right Alt, goes down around
    // them, and inside Shift for a fourth-level one; the device has just those keys.
    void sendsAltGrKeysWithTheLayoutsLevel3Key()
    {
        constexpr std::uint32_t at = 0x40, bar = 0x7c, sterling = 0xa3;
        qputenv("XKB_DEFAULT_LAYOUT", "de");
        std::string error;
        const std::uint32_t keysyms[] = {at, bar, sterling};
        auto sink = UinputKeySink::open(nullptr, error, keysyms);
        qunsetenv("XKB_DEFAULT_LAYOUT");
        QVERIFY2(sink, error.c_str());
        auto probe = EvdevProbe::find(kName, kAppears);
        QVERIFY(probe);
        std::vector<unsigned> keys{KEY_Q, KEY_3, KEY_102ND, KEY_LEFTSHIFT, KEY_RIGHTALT};
        std::sort(keys.begin(), keys.end());
        QCOMPARE(probe->keys(), keys);

        sink->sendKey(at, true);
        QCOMPARE(readKeys(*probe, 2), QStringLiteral("+RIGHTALT +Q"));
        sink->sendKey(bar, true); // under the AltGr already down
        QCOMPARE(readKeys(*probe, 1), QStringLiteral("+102ND"));
        sink->sendKey(at, false);
        QCOMPARE(readKeys(*probe, 1), QStringLiteral("-Q"));
        sink->sendKey(bar, false);
        QCOMPARE(readKeys(*probe, 2), QStringLiteral("-102ND -RIGHTALT"));
        sink->sendKey(sterling, true);
        QCOMPARE(readKeys(*probe, 3), QStringLiteral("+LEFTSHIFT +RIGHTALT +3"));
        sink->sendKey(sterling, false);
        QCOMPARE(readKeys(*probe, 3), QStringLiteral("-3 -RIGHTALT -LEFTSHIFT"));
        sink.reset();
        QCOMPARE(untilGone(*probe), QStringLiteral("gone"));
    }

    void explainsWhyThereIsNoSink_data()
    {
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<bool>("unloadModule");
        QTest::addColumn<QByteArray>("advice");

        QTest::newRow("permission refused")
            << true << false << QByteArray("install the package's udev rule");
        // Last: the module does not come back.
        QTest::newRow("module not loaded")
            << false << true << QByteArray("not loaded. Load it with 'sudo modprobe uinput'");
    }

    void explainsWhyThereIsNoSink()
    {
        QFETCH(bool, asNobody);
        QFETCH(bool, unloadModule);
        QFETCH(QByteArray, advice);

        if (unloadModule) {
            QCOMPARE(syscall(SYS_delete_module, "uinput", O_NONBLOCK), 0L);
            QVERIFY(!QFile::exists(QStringLiteral("/dev/uinput")));
        }
        Program program;
        program.start({}, asNobody);
        QVERIFY2(program.saysOnStderr(advice), program.errors.constData());
        // The window goes on without keys, and says it once.
        QVERIFY(program.running());
        QVERIFY(EvdevProbe::find(kName, 0) == nullptr);
        QVERIFY(program.endsCleanly());
        program.errors += program.process.readAllStandardError();
        QCOMPARE(program.errors.count("/dev/uinput"), 1);
    }
};

QTEST_GUILESS_MAIN(UinputScenarios)
#include "uinput_scenarios.moc"
