// SPDX-License-Identifier: MIT
#include "fixtures/pad/PadSteps.h"
#include "support/StrictWarnings.h"

#include <QtTest>
#include <cmath>

// Each row sets the map's holdMs and plays the steps on a Desk, with the same step notation as the
// map-switch rows. The "ours" and "theirs" steps switch whether our own window is active.
class PressRoadTest : public QObject
{
    Q_OBJECT

private slots:
    void presses_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        // Select is a layer: A under it sends F5, and Select tapped alone sends Escape. B sends x
        // on a tap and Shift_L on a hold. Buttons the map does not name send their letters, like
        // A's "a" below.
        const QString emulator = "Select+A=F5,Select=Escape,B=x/Shift_L";
        // Select alone sends nothing yet. A under it sends F5, and that press spoils Select's tap.
        QTest::newRow("layer first, let go in order")
            << emulator << 200 << QStringList{"S", "SA", "S", ""} << QStringList{"+F5", "-F5"};
        // Once the layer is let go, A is still held; it keeps F5 and never turns into its letter.
        QTest::newRow("layer let go before its key: F5 up, never a")
            << emulator << 200 << QStringList{"S", "SA", "A", "A", ""} << QStringList{"+F5", "-F5"};
        // A was pressed before Select, so it keeps "a". Select, held with nothing pressed under
        // it, still taps Escape on release.
        QTest::newRow("base key first keeps its word under the layer")
            << emulator << 200 << QStringList{"A", "AS", "S", ""}
            << QStringList{"+a", "-a", "+Escape", "-Escape"};
        QTest::newRow("base key let go after the layer")
            << emulator << 200 << QStringList{"A", "AS", "A", ""}
            << QStringList{"+a", "+Escape", "-Escape", "-a"};
        // Held for 5 s, Select is still a tap: a layer's tap has no time limit, unlike B's
        // tap-or-hold.
        QTest::newRow("layer button alone is a tap")
            << emulator << 200 << QStringList{"S", "+5000", "S", ""}
            << QStringList{"+Escape", "-Escape"};
        // T has no word under the layer and sends its letter, and that press spoils Escape.
        QTest::newRow("a press inside the layer spoils its tap")
            << emulator << 200 << QStringList{"S", "ST", "S", ""} << QStringList{"+t", "-t"};
        // When both are pressed in one sample, Select counts as the layer and A takes F5.
        QTest::newRow("layer and key in one sample")
            << emulator << 200 << QStringList{"SA", ""} << QStringList{"+F5", "-F5"};
        QTest::newRow("layer button without a word sends nothing")
            << "Select=none,Select+A=F5" << 200 << QStringList{"S", ""} << QStringList{};
        // Start under Select takes Select+Start's Return. A then takes Select+A's F5, not
        // Start+A's F6. The two come up in reverse order.
        QTest::newRow("second layer button acts as a base button of the first")
            << "Select+A=F5,Start+A=F6,Select+Start=Return" << 200
            << QStringList{"S", "ST", "STA", ""} << QStringList{"+Return", "+F5", "-F5", "-Return"};
        // Start, pressed first, is the layer. Select under it has no word and sends its letter s,
        // and A takes Start+A's F6.
        QTest::newRow("the first layer button decides")
            << "Select+A=F5,Start+A=F6" << 200 << QStringList{"T", "TS", "TSA", "T", ""}
            << QStringList{"+s", "+F6", "-F6", "-s"};
        // 199 ms is one short of the hold time, so B is a tap, sent as a whole on release.
        QTest::newRow("tap") << emulator << 200 << QStringList{"B", "+199", ""}
                             << QStringList{"+x", "-x"};
        // Being held for exactly the hold time counts as a hold.
        QTest::newRow("held to the hold time") << emulator << 200 << QStringList{"B", "+200", ""}
                                               << QStringList{"+Shift_L", "-Shift_L"};
        // Pressing A while B is down turns B into a hold at once, and Shift_L goes down before a.
        QTest::newRow("another press makes it a hold, shift first")
            << emulator << 200 << QStringList{"B", "AB", "B", ""}
            << QStringList{"+Shift_L", "+a", "-a", "-Shift_L"};
        QTest::newRow("shortest hold time, just short")
            << "B=x/Shift_L" << 50 << QStringList{"B", "+49", ""} << QStringList{"+x", "-x"};
        QTest::newRow("shortest hold time, reached")
            << "B=x/Shift_L" << 50 << QStringList{"B", "+50", ""}
            << QStringList{"+Shift_L", "-Shift_L"};
        QTest::newRow("longest hold time, just short")
            << "B=x/Shift_L" << 1000 << QStringList{"B", "+999", ""} << QStringList{"+x", "-x"};
        QTest::newRow("longest hold time, reached")
            << "B=x/Shift_L" << 1000 << QStringList{"B", "+1000", "B", ""}
            << QStringList{"+Shift_L", "-Shift_L"};
        // The hold word comes from the layer B was pressed under, and it stays after Select is let
        // go.
        QTest::newRow("tap or hold on a layer, layer let go first")
            << "Select+B=Tab/Alt_L" << 200 << QStringList{"S", "SB", "+300", "B", ""}
            << QStringList{"+Alt_L", "-Alt_L"};
        QTest::newRow("combinations on both sides")
            << "B=Control_L+c/Control_L+v" << 200 << QStringList{"B", ""}
            << QStringList{"+Control_L", "+c", "-c", "-Control_L"};
        // The hold starts z at 200 ms. The turbo lets it go at 250 ms and presses it again at 300
        // ms, and the release at 320 ms ends it.
        QTest::newRow("a turbo hold") << "B=x/z@10" << 200 << QStringList{"B", "+320", ""}
                                      << QStringList{"+z", "-z", "+z", "-z"};
        // Shift_L goes down once, for A, and B's hold shares it. It comes up only when the last of
        // the two presses is let go.
        QTest::newRow("a shared key stays down while another press holds it")
            << "A=Shift_L,B=x/Shift_L" << 200 << QStringList{"A", "AB", "+300", "B", ""}
            << QStringList{"+Shift_L", "-Shift_L"};
        // Two presses of one mouse button give one down and one up.
        QTest::newRow("mouse button held by two presses")
            << "A=click:left,B=click:left" << 200 << QStringList{"A", "AB", "B", ""}
            << QStringList{"click 0 down", "click 0 up"};
        // Up sends a notch at 0 ms and then at 100, 200 and 300 ms before its release at 350 ms,
        // four in all. Down's quick press sends one.
        QTest::newRow("wheel: a notch at once, then ten a second")
            << "U=wheel:up,D=wheel:down" << 200 << QStringList{"U", "+350", "", "D", ""}
            << QStringList{"wheel 1", "wheel 1", "wheel 1", "wheel 1", "wheel -1"};
    }
    void presses()
    {
        QFETCH(QString, map);
        QFETCH(int, holdMs);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        Desk desk;
        ButtonMapping mapping = mapOf(qPrintable(map));
        // holdMs is set on the mapping before use, so it applies from the first sample.
        mapping.holdMs = holdMs;
        desk.use(mapping);
        QCOMPARE(play(desk, steps), expected);
        QVERIFY(desk.keyboard.heldKeys().empty());
        // Nothing held, nothing timed: no wake-up is left asked for.
        QCOMPARE(desk.wake, -1);
    }

    // While the user edits the map in our window the pad must not click or scroll in it,
    // as it must not type there; what it held elsewhere comes up as the window activates.
    void ownWindowGate_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a click in our window goes nowhere")
            << "A=click:left" << QStringList{"ours", "A", ""} << QStringList{};
        // The right button goes down outside our window. It comes up as our window activates, and
        // A's later release sends nothing more.
        QTest::newRow("a button held as our window activates comes up, its release is silent")
            << "A=click:right" << QStringList{"A", "ours", "A", ""}
            << QStringList{"click 2 down", "click 2 up"};
        // A button first pressed in our window never goes down, even after the user leaves and 500
        // ms pass.
        QTest::newRow("a button pressed in our window stays up after the user leaves")
            << "A=click:middle" << QStringList{"ours", "A", "theirs", "A", "+500", ""}
            << QStringList{};
        QTest::newRow("a button pressed again after leaving our window clicks")
            << "A=click:left" << QStringList{"ours", "A", "theirs", "", "A", ""}
            << QStringList{"click 0 down", "click 0 up"};
        // On activating our window, the mouse button comes up before Shift_L.
        QTest::newRow("keys and buttons let go together, buttons first")
            << "A=click:left,B=Shift_L" << QStringList{"AB", "ours", "AB", ""}
            << QStringList{"click 0 down", "+Shift_L", "click 0 up", "-Shift_L"};
        QTest::newRow("the wheel turns nowhere in our window")
            << "U=wheel:up" << QStringList{"ours", "U", "+350", ""} << QStringList{};
        // Down sends a notch at once and another at 100 ms. Activating our window stops it, and
        // the next 200 ms add none.
        QTest::newRow("the wheel held into our window stops there")
            << "D=wheel:down" << QStringList{"D", "+150", "ours", "+200", ""}
            << QStringList{"wheel -1", "wheel -1"};
        // Up pressed in our window turns nothing. After the user leaves, the wheel turns at its
        // usual rate and does not make up the notches missed.
        QTest::newRow("the wheel held out of our window turns on, without a burst")
            << "U=wheel:up" << QStringList{"ours", "U", "+150", "theirs", "+200", ""}
            << QStringList{"wheel 1", "wheel 1"};
    }
    void ownWindowGate()
    {
        QFETCH(QString, map);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        Desk desk;
        desk.use(mapOf(qPrintable(map)));
        QCOMPARE(play(desk, steps), expected);
        QVERIFY(desk.keyboard.heldKeys().empty());
        QCOMPARE(desk.wake, -1);
    }

    // Moving the pointer over our window changes nothing in it, and it is how the user
    // takes the pointer elsewhere.
    void motionPassesTheGate()
    {
        Desk desk;
        desk.use(mapOf("R=pointer:right"));
        // The pointer moves 450 px over the second held, the same distance as when our window
        // plays no part.
        play(desk, {"ours", "R", "+1000", ""});
        QCOMPARE(desk.movedX, 450);
    }

    void pointerSpeed_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // The way is the area under the speed: 100 px/s rising to 800 over one second.
        QTest::newRow("right, a quarter second") << "R" << 250 << 25 + 21.875 << 0.0;
        // One second gives (100 + 800) / 2 = 450 px. Each later second at 800 px/s adds 800,
        // giving 1250 and 2050.
        QTest::newRow("left, one second") << "L" << 1000 << -450.0 << 0.0;
        QTest::newRow("down, two seconds") << "D" << 2000 << 0.0 << 1250.0;
        QTest::newRow("up, three seconds") << "U" << 3000 << 0.0 << -2050.0;
        // A diagonal splits the way between the axes by √0.5 each, so the length travelled equals
        // that of a single direction. Left and up are negative.
        const double half = std::sqrt(0.5);
        QTest::newRow("up and left, one second") << "UL" << 1000 << -450 * half << -450 * half;
        QTest::newRow("down and right, two seconds") << "DR" << 2000 << 1250 * half << 1250 * half;
        QTest::newRow("opposites cancel out") << "LR" << 1000 << 0.0 << 0.0;
    }
    void pointerSpeed()
    {
        QFETCH(QString, held);
        QFETCH(int, holdMs);
        QFETCH(double, x);
        QFETCH(double, y);
        Desk desk;
        desk.use(mapOf("U=pointer:up,D=pointer:down,L=pointer:left,R=pointer:right"));
        std::int64_t lastWake = desk.now;
        desk.mapper.applySample(sampleOf(held), desk);
        const std::int64_t end = desk.now + std::int64_t{holdMs} * 1000;
        // Samples arrive in between, as the pad keeps sending; they must not add way.
        while (desk.wake >= 0 && desk.wake <= end) {
            // Wake-ups must come at least 8 ms apart.
            QVERIFY(desk.wake - lastWake >= 8000);
            lastWake = desk.wake;
            desk.advanceTo(desk.wake);
            if (desk.wakeUps % 3 == 0)
                desk.mapper.applySample(sampleOf(held), desk);
        }
        // The last stretch up to the end counts too, and 0xFF, all buttons up, stops the pointer.
        desk.advanceTo(end);
        desk.mapper.applySample(0xFF, desk);
        QVERIFY2(std::abs(desk.movedX - x) < 1.0, qPrintable(QString::number(desk.movedX)));
        QVERIFY2(std::abs(desk.movedY - y) < 1.0, qPrintable(QString::number(desk.movedY)));
        QCOMPARE(desk.wake, -1);
    }

    void pointerSpeedFromTheMap()
    {
        Desk desk;
        ButtonMapping mapping = mapOf("R=pointer:right");
        // With the map's pointer setting {200, 200, 0}, half a second moves 100 px. That is an
        // average of 200 px/s, where the defaults give 100 rising to 800.
        mapping.pointer = {200, 200, 0};
        desk.use(mapping);
        desk.mapper.applySample(sampleOf("R"), desk);
        desk.advanceTo(desk.now + 500'000);
        desk.mapper.applySample(0xFF, desk);
        QCOMPARE(desk.movedX, 100);
    }

    void everyEndLetsGo()
    {
        Desk desk;
        desk.use(mapOf("A=click:left,Start=click:right,B=x/Shift_L,R=pointer:right,Select+U=F5"));
        // Every button is down in one sample, so Select with U takes the layer's F5.
        desk.mapper.applySample(sampleOf("ATBRSU"), desk);
        // 300 ms passes the hold time, so B now holds Shift_L.
        desk.advanceTo(desk.now + 300'000);
        desk.log.clear();
        desk.mapper.releaseHeldKeys();
        // R's pointer motion leaves no entry. Both mouse buttons come up first, then the keys.
        QCOMPARE(desk.log, (QStringList{"click 0 up", "click 2 up", "-F5", "-Shift_L"}));
        QCOMPARE(desk.wake, -1);
        const int wakeUps = desk.wakeUps;
        // Five more seconds bring no wake-up, so no timer was left running.
        desk.advanceTo(desk.now + 5'000'000);
        QCOMPARE(desk.wakeUps, wakeUps);
    }

    void idleNeverWakes()
    {
        Desk desk;
        desk.use(mapOf("B=x/Shift_L,U=pointer:up,D=wheel:down,Select+A=F5@10"));
        // A hundred all-released samples are applied. Unlike the default letters, this map sends
        // no key-ups for keys that are not held.
        for (int i = 0; i < 100; ++i)
            desk.mapper.applySample(0xFF, desk);
        QCOMPARE(desk.wake, -1);
        QVERIFY(desk.log.isEmpty());
    }
};

QTEST_APPLESS_MAIN(PressRoadTest)
#include "tst_PressRoad.moc"
