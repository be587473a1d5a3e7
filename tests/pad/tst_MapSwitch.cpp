// SPDX-License-Identifier: MIT
// A change of map while buttons are held: each held press keeps its word to its
// release, and the new map applies from the button's next press.
#include "fixtures/pad/PadSteps.h"
#include "support/StrictWarnings.h"

#include <QtTest>

// Each row's steps drive a Desk through play. A string of button letters is the set held in that
// sample, and "" means none. "=" followed by a map switches to that map, and a bare "=" switches
// to the default letters. "+N" moves the clock on N ms. The resulting log must match expected.
class MapSwitchTest : public QObject
{
    Q_OBJECT

private slots:
    void heldAcross_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        // "A" sends +x and the switch happens while A is held. Its release still sends -x, and
        // only the next press of A sends y.
        QTest::newRow("key") << "A=x" << QStringList{"A", "=A=y", "A", "", "A", ""}
                             << QStringList{"+x", "-x", "+y", "-y"};
        QTest::newRow("combination")
            << "A=Control_L+c" << QStringList{"A", "=A=Return", "A", "", "A", ""}
            << QStringList{"+Control_L", "+c", "-c", "-Control_L", "+Return", "-Return"};
        // An empty map string gives the default letters, so A first sends a.
        QTest::newRow("the letters to a map") << "" << QStringList{"A", "=A=x", "A", "", "A", ""}
                                              << QStringList{"+a", "-a", "+x", "-x"};
        QTest::newRow("a map to the letters") << "A=x" << QStringList{"A", "=", "A", "", "A", ""}
                                              << QStringList{"+x", "-x", "+a", "-a"};
        // Toggles at 50 ms steps from the press, on through the switch.
        QTest::newRow("turbo keeps its rate")
            << "A=x@10" << QStringList{"A", "=A=y", "+120", "A", "+200", "A", "", "A", ""}
            << QStringList{"+x", "-x", "+x", "-x", "+x", "-x", "+x", "-x", "+y", "-y"};
        // B is first pressed after the switch, so it takes z@10. That gives +z at 0 ms, -z at 50
        // ms, -x when A lets go at 70 ms, +z at 100 ms, and -z on release at 120 ms.
        QTest::newRow("a turbo begun under the new map goes on after the carried press")
            << "A=x" << QStringList{"A", "=A=y,B=z@10", "AB", "+70", "B", "+50", "B", ""}
            << QStringList{"+x", "+z", "-z", "-x", "+z", "-z"};
        // Both samples with A held, before and after the switch, log the old word's gamepad state.
        // The new word x comes only with the next press.
        QTest::newRow("gamepad button")
            << "A=pad:A" << QStringList{"A", "=A=x", "A", "", "A", ""}
            << QStringList{"pad 1 0 0", "pad 1 0 0", "pad 0 0 0", "+x", "-x"};
        QTest::newRow("key to a gamepad button")
            << "A=x" << QStringList{"A", "=A=pad:B", "A", "", "A", ""}
            << QStringList{"+x", "-x", "pad 2 0 0", "pad 0 0 0"};
        // Only the map in force at the next press counts. x stays until A is let go, and y never
        // applies.
        QTest::newRow("two switches under one press keep the first word")
            << "A=x" << QStringList{"A", "=A=y", "A", "=A=z", "A", "", "A", ""}
            << QStringList{"+x", "-x", "+z", "-z"};
        // B was up at the switch, so it sends space at once while A still holds its old x.
        QTest::newRow("a row not held takes the new map at once")
            << "A=x,B=y" << QStringList{"A", "=A=Return,B=space", "AB", "A", ""}
            << QStringList{"+x", "+space", "-space", "-x"};
        // B's Shift_L+b finds Shift_L already down for A's carried press, so it sends only +b. A's
        // release leaves Shift_L down because B still holds it, and Shift_L comes up after -b.
        QTest::newRow("a key another row still holds stays down")
            << "A=Shift_L" << QStringList{"A", "=A=x,B=Shift_L+b", "AB", "B", ""}
            << QStringList{"+Shift_L", "+b", "-b", "-Shift_L"};
        // The carried press holds Shift_L and the new press of B shares it. So B sends nothing,
        // A's release sends only -a, and B's release lets go of Shift_L.
        QTest::newRow("a key the carried press still holds stays down")
            << "A=Shift_L+a" << QStringList{"A", "=B=Shift_L", "AB", "A", ""}
            << QStringList{"+Shift_L", "+a", "-a", "-Shift_L"};
        // The layer was the old map's: a press under the new one takes its base word.
        QTest::newRow("layer button held across")
            << "Select+A=F5,Select=Escape" << QStringList{"S", "=A=Return", "SA", "S", ""}
            << QStringList{"+Return", "-Return"};
        // Select is let go with nothing pressed under it, so it sends the Escape of the map it was
        // pressed under, not Tab.
        QTest::newRow("layer button held across, alone, is still its tap")
            << "Select+A=F5,Select=Escape" << QStringList{"S", "=Select=Tab", "S", ""}
            << QStringList{"+Escape", "-Escape"};
        // F5 began under the old map and lasts until A is let go at "S". The press of A after that
        // sends Return.
        QTest::newRow("a key under a layer held across")
            << "Select+A=F5" << QStringList{"S", "SA", "=A=Return", "SA", "S", "", "A", ""}
            << QStringList{"+F5", "-F5", "+Return", "-Return"};
        // B is let go before the hold time, so its old tap word x is sent, on release.
        QTest::newRow("tap-or-hold held across, tapped")
            << "B=x/Shift_L" << QStringList{"B", "=B=Return", "", "B", ""}
            << QStringList{"+x", "-x", "+Return", "-Return"};
        // Held for 300 ms, B becomes the old map's hold, Shift_L.
        QTest::newRow("tap-or-hold held across, held")
            << "B=x/Shift_L" << QStringList{"B", "=B=Return", "+300", "B", "", "B", ""}
            << QStringList{"+Shift_L", "-Shift_L", "+Return", "-Return"};
        QTest::newRow("mouse button")
            << "A=click:left" << QStringList{"A", "=A=x", "A", "", "A", ""}
            << QStringList{"click 0 down", "click 0 up", "+x", "-x"};
        // A popup's short visit: two switches, and the press never changes its word.
        QTest::newRow("there and back under one press")
            << "A=x" << QStringList{"A", "=A=y", "A", "=A=x", "A", "", "A", ""}
            << QStringList{"+x", "-x", "+x", "-x"};
    }
    void heldAcross()
    {
        QFETCH(QString, map);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        Desk desk;
        desk.use(mapOf(qPrintable(map)));
        QCOMPARE(play(desk, steps), expected);
        // After the play nothing may be left held. A wake of -1 shows that no timer is still asked
        // for, such as a turbo's.
        QVERIFY(desk.keyboard.heldKeys().empty());
        QCOMPARE(desk.wake, -1);
    }

    // Every end lets go of the carried presses too, and the buttons still down begin
    // new presses, under the new map, with the next sample.
    void everyEndLetsGoOfCarriedPresses()
    {
        Desk desk;
        // Four kinds of word are held: a combination, a turbo, a mouse button and a gamepad
        // button.
        desk.use(mapOf("A=Control_L+c,B=x@10,Up=click:left,Down=pad:A"));
        desk.mapper.applySample(sampleOf("ABUD"), desk);
        // setMapping on the mapper switches maps while all four buttons are held, so each button
        // keeps its old word.
        desk.mapper.setMapping(mapOf("A=Return,B=space,Up=none,Down=none"));
        // The clock runs in microseconds, so this is 20 ms. That is before the turbo's first
        // toggle, so x is still down.
        desk.advanceTo(desk.now + 20'000);
        desk.mapper.applySample(sampleOf("ABUD"), desk);
        desk.log.clear();
        desk.mapper.releaseHeldKeys();
        // The mouse and gamepad come up before the keys, and the combination lets go of c before
        // Control_L.
        QCOMPARE(desk.log, (QStringList{"click 0 up", "pad 0 0 0", "-x", "-c", "-Control_L"}));
        QVERIFY(desk.keyboard.heldKeys().empty());
        QCOMPARE(desk.wake, -1);
        desk.log.clear();
        // Up and Down map to none, so the fresh presses log only A's Tab and B's space, both taken
        // from the map just set.
        desk.mapper.setMapping(mapOf("A=Tab,B=space,Up=none,Down=none"));
        desk.mapper.applySample(sampleOf("ABUD"), desk);
        QCOMPARE(desk.log, (QStringList{"+Tab", "+space"}));
    }
};

QTEST_APPLESS_MAIN(MapSwitchTest)
#include "tst_MapSwitch.moc"
