// SPDX-License-Identifier: MIT
//
// Runs inside a virtual machine whose kernel has uinput (see run-in-guest.sh): the
// program on a pseudo-terminal, its virtual keyboard read back as a compositor
// reads it.
#include "evdev_probe.h"
#include "keys/UinputKeySink.h"
#include "support/StrictWarnings.h"

#include <QProcess>
#include <QtTest>
#include <fcntl.h>
#include <grp.h>
#include <linux/input-event-codes.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Software emulation is slow and the machine is shared: these only bound a hang.
constexpr int kAppears = 60000;
constexpr int kArrives = 20000;
constexpr int kNobody = 65534;

const char* const kName = UinputKeySink::kDeviceName;

// The far end of a serial line.
struct Line
{
    int master = -1;
    QString path;

    Line()
    {
        int slave = -1;
        char name[64] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        path = QString::fromLocal8Bit(name);
        ::close(slave);
    }
    ~Line() { unplug(); }
    void send(const QByteArray& bytes) const
    {
        QCOMPARE(::write(master, bytes.constData(), static_cast<size_t>(bytes.size())),
                 bytes.size());
    }
    void unplug()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
};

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

// The program on the offscreen platform, sending through uinput.
struct Program
{
    Line line;
    QProcess process;
    std::unique_ptr<EvdevProbe> probe;
    QByteArray errors;

    void start(const QStringList& extra = {}, bool asNobody = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (asNobody) {
            const QByteArray runtime = "/tmp/runtime-nobody";
            ::mkdir(runtime.constData(), 0700);
            QCOMPARE(::chown(runtime.constData(), kNobody, kNobody), 0);
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromLatin1(runtime));
            QCOMPARE(::chown(line.path.toLocal8Bit().constData(), kNobody, kNobody), 0);
            process.setChildProcessModifier([] {
                if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                    _exit(126);
            });
        }
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KESTRAFIN_BINARY),
                      QStringList{QStringLiteral("--keys"), QStringLiteral("uinput"),
                                  QStringLiteral("--connect"), QStringLiteral("--port"),
                                  line.path} +
                          extra);
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    }

    // Waits for the virtual keyboard, then for the port to be open: the line drops
    // what was sent before, so A is pressed until it comes through, then released.
    void startConnected()
    {
        start();
        QElapsedTimer waited;
        waited.start();
        while (!(probe = EvdevProbe::find(kName, 200))) {
            QVERIFY2(running(), "the program ended before its virtual keyboard appeared");
            QVERIFY2(waited.elapsed() < kAppears, "no device named \"Kestrafin pad\" appeared");
        }
        for (;;) {
            line.send(QByteArray("\xFE", 1));
            const auto event = probe->next(300);
            if (event) {
                QCOMPARE(QString::fromStdString(describe(*event)), QStringLiteral("+A"));
                break;
            }
            QVERIFY2(running(), "the program ended before the line was open");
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

    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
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

    void advertisesOnlyThePadKeys()
    {
        QCOMPARE(shared_.probe->name(), std::string(kName));
        QCOMPARE(shared_.probe->types(), (std::vector<unsigned>{EV_SYN, EV_KEY}));
        QCOMPARE(shared_.probe->keys(),
                 (std::vector<unsigned>{KEY_A, KEY_B, KEY_S, KEY_T, KEY_U, KEY_D, KEY_L, KEY_R}));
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
        // Right, and nothing of the rest of the batch: the release of Right is the
        // next thing the reader sees.
        QTest::newRow("a batch applies its first byte")
            << QByteArrayList{QByteArray("\x7F\xFE\x00\xBF", 4), "\xFF"} << QStringList{"+R", "-R"};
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
        QCOMPARE(readKeys(*program.probe, 1), QStringLiteral("-S"));
        QVERIFY(!program.probe->next(kArrives));
        QVERIFY(program.probe->gone());
        QVERIFY(EvdevProbe::find(kName, 0) == nullptr);
    }

    // What stands behind every other path: whatever ends the device, the kernel lets
    // go of its keys, even for a program killed outright.
    void theKernelReleasesTheKeysOfADestroyedDevice_data()
    {
        QTest::addColumn<bool>("killProgram");
        QTest::newRow("sink destroyed") << false;
        QTest::newRow("program killed") << true;
    }

    void theKernelReleasesTheKeysOfADestroyedDevice()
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
            QCOMPARE(readKeys(*program.probe, 1), QStringLiteral("-D"));
            QVERIFY(!program.probe->next(kArrives));
            QVERIFY(program.probe->gone());
        } else {
            std::string error;
            auto sink = UinputKeySink::open(nullptr, error);
            QVERIFY2(sink, error.c_str());
            auto probe = EvdevProbe::find(kName, kAppears);
            QVERIFY(probe);
            QCOMPARE(probe->node(), sink->eventNode());
            sink->sendKey('L', true);
            sink->sendKey('Z', true); // not a pad key: nothing
            QCOMPARE(readKeys(*probe, 1), QStringLiteral("+L"));
            sink.reset();
            QCOMPARE(readKeys(*probe, 1), QStringLiteral("-L"));
            QVERIFY(!probe->next(kArrives));
            QVERIFY(probe->gone());
        }
        QVERIFY(EvdevProbe::find(kName, 0) == nullptr);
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
