// SPDX-License-Identifier: MIT
//
// Runs inside a virtual machine whose kernel has uinput (see run-in-guest.sh): the
// program with pointer words on a pseudo-terminal, its virtual mouse read back by evdev
// as a compositor reads it.
#include "keys/UinputGamepad.h"
#include "keys/UinputKeySink.h"
#include "keys/UinputMouse.h"
#include "scenario_program.h"
#include "support/StrictWarnings.h"

#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <linux/input.h>

namespace {

const char* const kName = UinputMouse::kDeviceName;
const QString kMap =
    QStringLiteral("U=pointer:up,D=pointer:down,L=pointer:left,R=pointer:right,"
                   "A=click:left,B=click:right,Select=click:middle,Start=wheel:up");

struct Moved
{
    int x = 0;
    int y = 0;
    int wheel = 0;
    int reports = 0;
    QStringList other; // anything that is neither motion nor the wheel
};

void add(Moved& moved, const EvdevProbe::Event& event)
{
    if (event.type == EV_SYN && event.code == SYN_REPORT)
        ++moved.reports;
    else if (event.type == EV_REL && event.code == REL_X)
        moved.x += event.value;
    else if (event.type == EV_REL && event.code == REL_Y)
        moved.y += event.value;
    else if (event.type == EV_REL && event.code == REL_WHEEL)
        moved.wheel += event.value;
    else
        moved.other << eventText(event);
}

// Adds up what arrives until the device has been quiet for quietMs.
void readUntilQuiet(EvdevProbe& probe, Moved& moved, int quietMs)
{
    while (const auto event = probe.next(quietMs))
        add(moved, *event);
}

// Holds the buttons of sample for about a second, sending it again now and then as a
// pad does; returns what the device sent from the press until it is quiet again, and
// how long the press lasted on this side.
Moved holdForASecond(ScenarioProgram& program, EvdevProbe& probe, unsigned char sample,
                     double& seconds)
{
    QElapsedTimer held;
    held.start();
    Moved moved;
    while (held.elapsed() < 1000) {
        program.line.send(sample);
        const qint64 until = std::min<qint64>(held.elapsed() + 100, 1000);
        while (held.elapsed() < until) {
            if (const auto event = probe.next(static_cast<int>(until - held.elapsed())))
                add(moved, *event);
        }
    }
    program.line.send(0xFF);
    seconds = static_cast<double>(held.elapsed()) / 1000.0;
    readUntilQuiet(probe, moved, 500);
    return moved;
}

} // namespace

class MouseScenarios : public QObject
{
    Q_OBJECT

    ScenarioProgram shared_;
    std::unique_ptr<EvdevProbe> probe_;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(QStringLiteral("/dev/uinput")),
                 "this test runs in a guest with the uinput module loaded");
        QVERIFY(shared_.line.ok());
        shared_.start({"--map", kMap});
        probe_ = shared_.waitForDevice(kName);
        QVERIFY2(probe_, "no device named \"Kestrafin mouse\" appeared");
        QVERIFY(shared_.waitForLine(*probe_, "BTN_LEFT=1 SYN", "BTN_LEFT=0 SYN"));
    }

    void init() { failOnUnexpectedWarnings(); }

    void cleanup()
    {
        // Nothing of one scenario spills into the next.
        if (probe_) {
            Moved ignored;
            readUntilQuiet(*probe_, ignored, 300);
        }
    }

    void theMouseDevice()
    {
        QCOMPARE(probe_->types(), (std::vector<unsigned>{EV_SYN, EV_KEY, EV_REL}));
        QCOMPARE(probe_->keys(), (std::vector<unsigned>{BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}));
        QCOMPARE(probe_->codes(EV_REL), (std::vector<unsigned>{REL_X, REL_Y, REL_WHEEL}));
        // A map of pointer words alone makes no keyboard and no gamepad.
        QVERIFY(!EvdevProbe::find(UinputKeySink::kDeviceName, 0));
        QVERIFY(!EvdevProbe::find(UinputGamepad::kDeviceName, 0));
    }

    void buttonsAreHeldWithThePadButton_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<QString>("button");
        QTest::newRow("A: left") << 0xFE << "BTN_LEFT";
        QTest::newRow("B: right") << 0xFD << "BTN_RIGHT";
        QTest::newRow("Select: middle") << 0xFB << "BTN_MIDDLE";
    }
    void buttonsAreHeldWithThePadButton()
    {
        QFETCH(int, sample);
        QFETCH(QString, button);
        shared_.line.send(static_cast<unsigned char>(sample));
        QCOMPARE(nextReport(*probe_), button + "=1 SYN");
        // The pad repeats its state: the button stays down, nothing more is sent.
        shared_.line.send(static_cast<unsigned char>(sample));
        QCOMPARE(nextReport(*probe_, 300), QString());
        shared_.line.send(0xFF);
        QCOMPARE(nextReport(*probe_), button + "=0 SYN");
    }

    // Speeds are printed; what holds on any machine is asserted: the way points where it
    // should, and a diagonal goes as far on both axes.
    void motion_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::newRow("right") << 0x7F << 1 << 0;
        QTest::newRow("left") << 0xBF << -1 << 0;
        QTest::newRow("up") << 0xEF << 0 << -1;
        QTest::newRow("down") << 0xDF << 0 << 1;
        QTest::newRow("down and right") << 0x5F << 1 << 1;
        QTest::newRow("up and left") << 0xAF << -1 << -1;
    }
    void motion()
    {
        QFETCH(int, sample);
        QFETCH(int, x);
        QFETCH(int, y);
        double seconds = 0;
        const Moved moved =
            holdForASecond(shared_, *probe_, static_cast<unsigned char>(sample), seconds);
        const double way = std::hypot(moved.x, moved.y);
        qInfo("held %.2f s: moved %d, %d (%.0f counts along the way, %.0f a second; "
              "450 expected for 1 s), in %d reports",
              seconds, moved.x, moved.y, way, way / seconds, moved.reports);
        QVERIFY2(moved.other.isEmpty(), qPrintable(moved.other.join(' ')));
        QCOMPARE(moved.wheel, 0);
        QVERIFY(moved.x * x > 0 || (x == 0 && moved.x == 0));
        QVERIFY(moved.y * y > 0 || (y == 0 && moved.y == 0));
        if (x && y)
            QVERIFY2(std::abs(std::abs(moved.x) - std::abs(moved.y)) <= 2,
                     "a diagonal moves as far on both axes");
    }

    void wheel()
    {
        shared_.line.send(0xF7);
        // One notch at once, before any wait.
        QCOMPARE(nextReport(*probe_), QStringLiteral("REL_WHEEL=1 SYN"));
        double seconds = 0;
        const Moved moved = holdForASecond(shared_, *probe_, 0xF7, seconds);
        qInfo("held %.2f s more: %d notches (10 a second expected) in %d reports", seconds,
              moved.wheel, moved.reports);
        QVERIFY2(moved.other.isEmpty(), qPrintable(moved.other.join(' ')));
        QCOMPARE(moved.x, 0);
        QCOMPARE(moved.y, 0);
        QVERIFY(moved.wheel > 0);
    }

    // The end puts the mouse at rest before the device goes: every button up.
    void atRestOnSigterm()
    {
        // The shared program's mouse has the same name: it goes first.
        probe_.reset();
        shared_.process.terminate();
        QVERIFY(shared_.process.waitForFinished(kAppears));
        ScenarioProgram program;
        program.start({"--map", "A=click:left,B=click:middle,Select=click:right,R=pointer:right,"
                                "Start=wheel:down"});
        auto probe = program.waitForDevice(kName);
        QVERIFY(probe);
        QVERIFY(program.waitForLine(*probe, "BTN_LEFT=1 SYN", "BTN_LEFT=0 SYN"));
        program.line.send(0x70); // A, B, Select, Start and Right
        QCOMPARE(nextReport(*probe), QStringLiteral("BTN_LEFT=1 BTN_MIDDLE=1 BTN_RIGHT=1 "
                                                    "REL_WHEEL=-1 SYN"));
        Moved moving;
        QElapsedTimer waited;
        waited.start();
        while (moving.x == 0 && waited.elapsed() < kArrives) {
            if (const auto event = probe->next(100))
                add(moving, *event);
        }
        QVERIFY(moving.x > 0);
        program.process.terminate();
        QStringList ups;
        while (const auto event = probe->next(kArrives)) {
            if (event->type == EV_KEY)
                ups << eventText(*event);
        }
        QCOMPARE(ups.join(' '), QStringLiteral("BTN_LEFT=0 BTN_MIDDLE=0 BTN_RIGHT=0"));
        QVERIFY(probe->gone());
        QVERIFY(program.process.waitForFinished(kAppears));
        QCOMPARE(program.process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(MouseScenarios)
#include "mouse_scenarios.moc"
