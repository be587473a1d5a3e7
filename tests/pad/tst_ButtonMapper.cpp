// SPDX-License-Identifier: MIT
#include "fixtures/pad/MapText.h"
#include "fixtures/pad/MapperDesk.h"
#include "pad/ButtonMapper.h"
#include "pad/GamepadSink.h"
#include "pad/IndicatorPanel.h"
#include "pad/KeyNames.h"
#include "pad/KeySink.h"
#include "pad/Keyboard.h"
#include "pad/SampleHandler.h"
#include "pad/TurboClock.h"
#include "support/StrictWarnings.h"

#include <QtTest>

namespace {

// Builds the log the plain letter mapping must give for one sample. The byte is active low, with
// bits 0 to 7 standing for a b s t u d l r: a set bit gives a key-up '-' and a clear bit a
// key-down '+'. For example, 0xFE gives "+a" followed by "-b" through "-r".
QStringList letterLog(unsigned char sample)
{
    const char letters[] = "abstudlr";
    QStringList log;
    for (int bit = 0; bit < 8; ++bit)
        log << QStringLiteral("%1%2").arg((sample >> bit) & 1 ? '-' : '+').arg(QChar(letters[bit]));
    return log;
}

} // namespace

class ButtonMapperTest : public QObject
{
    Q_OBJECT

private slots:
    void sequences_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QList<int>>("samples");
        QTest::addColumn<QStringList>("expected");

        // Buttons left at their letters send a key-up only for a letter that went down.
        QTest::newRow("one arrow, held then let go")
            << "U=Up" << QList<int>{0xEF, 0xEF, 0xFF, 0xFF} << QStringList{"+Up", "+Up", "-Up"};
        // 0xFE clears only bit 0, so A is held. Its keys go down in the order written and come up
        // in reverse order on the following 0xFF.
        QTest::newRow("combination: down in order, up in reverse")
            << "A=Control_L+c" << QList<int>{0xFE, 0xFF}
            << QStringList{"+Control_L", "+c", "-c", "-Control_L"};
        QTest::newRow("three keys")
            << "Start=Control_L+Alt_L+Delete" << QList<int>{0xF7, 0xFF}
            << QStringList{"+Control_L", "+Alt_L", "+Delete", "-Delete", "-Alt_L", "-Control_L"};
        // A is pressed twice, and mapped to none it logs nothing, not even on the second press.
        QTest::newRow("none sends nothing at all")
            << "A=none" << QList<int>{0xFE, 0xFF, 0xFE} << QStringList{};
        // 0xFD clears bit 1, so only B is held. B is not named in the map and sends its own
        // letter; A's x never appears.
        QTest::newRow("unnamed buttons keep their letters")
            << "A=x" << QList<int>{0xFD, 0xFF} << QStringList{"+b", "-b"};
        // 0x6E clears bits 0, 4 and 7 (A, Up and Right). Events follow the button table's order,
        // as shown by Return, Shift_L and Left coming out in that order.
        QTest::newRow("rows in table order")
            << "A=Return,Up=Shift_L,Right=Left" << QList<int>{0x6E, 0xFF}
            << QStringList{"+Return", "+Shift_L", "+Left", "-Return", "-Shift_L", "-Left"};
        // A held button sends its key-down again on every sample. When B lets go on 0xFE no key-up
        // follows, because A still holds space; the key-up comes only on 0xFF, and the second 0xFF
        // adds nothing.
        QTest::newRow("a key two buttons share stays down while one holds it")
            << "A=space,B=space" << QList<int>{0xFC, 0xFE, 0xFF, 0xFF}
            << QStringList{"+space", "+space", "+space", "-space"};
        // On 0xFD, A is let go while B stays held. A's "-a" goes out, Shift_L stays down because B
        // still needs it, and B repeats its keys. On 0xFF, B's keys come up.
        QTest::newRow("shared modifier in two combinations")
            << "A=Shift_L+a,B=Shift_L+b" << QList<int>{0xFC, 0xFD, 0xFF}
            << QStringList{"+Shift_L", "+a", "+Shift_L", "+b",      "-a",
                           "+Shift_L", "+b", "-b",       "-Shift_L"};
        QTest::newRow("all up from the start sends nothing")
            << "A=Return,B=space" << QList<int>{0xFF, 0xFF} << QStringList{};
    }
    void sequences()
    {
        QFETCH(QString, map);
        QFETCH(QList<int>, samples);
        QFETCH(QStringList, expected);
        // desk.log collects each event the mapper sends as a string, in the order the mapper sends
        // them.
        Desk desk;
        desk.use(mapOf(qPrintable(map)));
        for (const int sample : samples)
            desk.mapper.applySample(static_cast<unsigned char>(sample), desk);
        QCOMPARE(desk.log, expected);
        // Besides the log, the keyboard must hold no key once the last sample is applied.
        QVERIFY(desk.keyboard.heldKeys().empty());
    }

    void colourBeforeEachRowsKeys()
    {
        Desk desk;
        desk.logColors = true;
        desk.use(mapOf("A=Control_L+c,B=none"));
        // 0xFC holds A and B. Only the first five entries are checked: each row's colour entry
        // comes before that row's keys, and the row mapped to none still gets a colour entry but
        // sends no keys.
        desk.mapper.applySample(0xFC, desk);
        const QStringList firstRows = desk.log.mid(0, 5);
        QCOMPARE(firstRows, (QStringList{"6=green", "+Control_L", "+c", "7=green", "4=red"}));
    }

    // The default map keeps the program's own rule: eight letter events per sample,
    // key-ups for keys not held included, for every byte.
    void defaultMapIsTheLetterRoad_data()
    {
        QTest::addColumn<QString>("map");
        // The empty row takes the defaults directly without calling mapOf. The second row names
        // every letter explicitly, and both must match letterLog.
        QTest::newRow("no map") << "";
        QTest::newRow("the letters named") << "A=a,B=b,S=s,T=t,U=u,D=d,L=l,R=r";
    }
    void defaultMapIsTheLetterRoad()
    {
        QFETCH(QString, map);
        Desk desk;
        const ButtonMapping mapping =
            map.isEmpty() ? ButtonMapping::defaults(PadOutput::keys) : mapOf(qPrintable(map));
        desk.use(mapping);
        // All 256 byte values are tried. The log is cleared before each one, so only that sample's
        // eight events are compared.
        for (int sample = 0; sample < 256; ++sample) {
            desk.log.clear();
            desk.mapper.applySample(static_cast<unsigned char>(sample), desk);
            QCOMPARE(desk.log, letterLog(static_cast<unsigned char>(sample)));
        }
    }

    void turbo_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("sampleEveryMs"); // 0: a single sample for the press
        QTest::addColumn<int>("presses");
        // At 10 Hz a one-second hold gives ten down-and-up pairs.
        QTest::newRow("10 Hz for a second") << "A=x@10" << 1000 << 0 << 10;
        QTest::newRow("30 Hz for a second") << "A=x@30" << 1000 << 0 << 30;
        // At 1 Hz a 2500 ms hold gives presses at 0, 1000 and 2000 ms, which makes three.
        QTest::newRow("1 Hz for two and a half seconds") << "A=x@1" << 2500 << 0 << 3;
        // The pad keeps sending its held state; that must not add presses.
        QTest::newRow("10 Hz among samples every 16 ms") << "A=x@10" << 1000 << 16 << 10;
        // With a combination, the first logged key is "+Control_L", and it must appear five times.
        QTest::newRow("combination at 5 Hz") << "A=Control_L+x@5" << 1000 << 7 << 5;
    }
    void turbo()
    {
        QFETCH(QString, map);
        QFETCH(int, holdMs);
        QFETCH(int, sampleEveryMs);
        QFETCH(int, presses);
        Desk desk;
        desk.use(mapOf(qPrintable(map)));
        // Desk time counts in microseconds, as the millisecond offsets multiplied by 1000 show.
        const std::int64_t start = desk.now;
        desk.mapper.applySample(0xFE, desk);
        if (sampleEveryMs) {
            for (int t = sampleEveryMs; t < holdMs; t += sampleEveryMs) {
                desk.advanceTo(start + t * 1000);
                desk.mapper.applySample(0xFE, desk);
            }
        }
        // The release comes 1 µs before the end of the hold, so a press that would fall exactly at
        // holdMs is not counted. At 10 Hz that would be an eleventh press at 1000 ms.
        desk.advanceTo(start + holdMs * 1000 - 1);
        desk.mapper.applySample(0xFF, desk);
        // firstKey is the first key-down logged. Replacing its leading '+' with '-' gives the
        // matching key-up, and both counts must equal presses.
        const QString firstKey = desk.log.value(0);
        QCOMPARE(desk.log.count(firstKey), presses);
        QCOMPARE(desk.log.count(QString(firstKey).replace(0, 1, '-')), presses);
        // Every key went up, and nothing is left to wake the program.
        QVERIFY(desk.keyboard.heldKeys().empty());
        // A wake value of -1 stands for no wake-up requested, which the comparison after ten more
        // seconds confirms.
        QCOMPARE(desk.wake, -1);
        const int wakeUps = desk.wakeUps;
        // Letting ten seconds pass must not raise wakeUps, so no turbo timer is left behind.
        desk.advanceTo(start + 10'000'000);
        QCOMPARE(desk.wakeUps, wakeUps);
    }

    void turboIsEven()
    {
        Desk desk;
        desk.stampTimes = true;
        desk.now = 0;
        desk.use(mapOf("A=x@10"));
        desk.mapper.applySample(0xFE, desk);
        desk.advanceTo(320'000);
        desk.mapper.applySample(0xFF, desk);
        // At 10 Hz the 100 ms period splits into 50 ms down and 50 ms up. The release at 320 ms
        // cuts the last press short, giving "-x@320".
        QCOMPARE(desk.log, (QStringList{"+x@0", "-x@50", "+x@100", "-x@150", "+x@200", "-x@250",
                                        "+x@300", "-x@320"}));
    }

    void idleTurboMapNeverWakes()
    {
        Desk desk;
        // With no button down, the turbo rows must not ask for a wake-up and must send nothing.
        desk.use(mapOf("A=x@30,B=Up@5"));
        for (int i = 0; i < 100; ++i)
            desk.mapper.applySample(0xFF, desk);
        QCOMPARE(desk.wake, -1);
        QVERIFY(desk.log.isEmpty());
    }

    void stoppingEndsTurboAndReleases()
    {
        Desk desk;
        desk.use(mapOf("A=x@10,B=Return,Up=pad:Up"));
        // 0xEC clears bits 0, 1 and 4, holding A, B and Up. The log is cleared so that only what
        // releaseHeldKeys sends is compared.
        desk.mapper.applySample(0xEC, desk);
        desk.log.clear();
        desk.mapper.releaseHeldKeys();
        QCOMPARE(desk.wake, -1);
        // The gamepad state is reset first, then Return and x come up. Five more seconds pass, and
        // turbo must not add any presses.
        QCOMPARE(desk.log, (QStringList{"pad 0 0 0", "-Return", "-x"}));
        desk.advanceTo(desk.now + 5'000'000);
        QCOMPARE(desk.log.size(), 3);
    }

    void gamepad_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QList<int>>("samples");
        QTest::addColumn<QStringList>("expected");
        // A held sample repeats the pad state, and once the state is back to idle the later idle
        // samples log nothing.
        QTest::newRow("A held, let go, then idle")
            << "" << QList<int>{0xFE, 0xFE, 0xFF, 0xFF, 0xFF}
            << QStringList{"pad 1 0 0", "pad 1 0 0", "pad 0 0 0"};
        QTest::newRow("each of the four buttons")
            << "" << QList<int>{0xFE, 0xFD, 0xFB, 0xF7, 0xFF}
            << QStringList{"pad 1 0 0", "pad 2 0 0", "pad 4 0 0", "pad 8 0 0", "pad 0 0 0"};
        // The pad line gives the button bits, then the horizontal axis, then the vertical one. Up
        // gives -1 vertically and Left gives -1 horizontally; 0xAF clears bits 4 and 6, so Up and
        // Left give "pad 0 -1 -1".
        QTest::newRow("directions") << "" << QList<int>{0xEF, 0xDF, 0xBF, 0x7F, 0xAF, 0xFF}
                                    << QStringList{"pad 0 0 -1", "pad 0 0 1",   "pad 0 -1 0",
                                                   "pad 0 1 0",  "pad 0 -1 -1", "pad 0 0 0"};
        // 0xCF holds Up and Down, 0x3F holds Left and Right, and 0x0F holds all four. The axes
        // cancel to 0, and since that matches the idle state nothing is logged.
        QTest::newRow("opposite directions cancel out")
            << "" << QList<int>{0xCF, 0x3F, 0x0F, 0xFF} << QStringList{};
        // 0xF0 holds A, B, Select and Start. B sends Return instead of its pad bit and Start sends
        // nothing, so the bits are 1 for A plus 4 for Select, making 5. The key comes before the
        // pad line.
        QTest::newRow("keys beside the gamepad")
            << "B=Return,Start=none" << QList<int>{0xF0, 0xFF}
            << QStringList{"+Return", "pad 5 0 0", "-Return", "pad 0 0 0"};
        // 0xEE holds A and Up. A sends pad:B, which is bit 2, and Up sends pad:Down, which is +1
        // vertically.
        QTest::newRow("gamepad controls swapped by the map")
            << "A=pad:B,B=pad:A,Up=pad:Down" << QList<int>{0xEE, 0xFF}
            << QStringList{"pad 2 0 1", "pad 0 0 0"};
    }
    void gamepad()
    {
        QFETCH(QString, map);
        QFETCH(QList<int>, samples);
        QFETCH(QStringList, expected);
        Desk desk;
        desk.use(mapOf(qPrintable(map), PadOutput::gamepad));
        for (const int sample : samples)
            desk.mapper.applySample(static_cast<unsigned char>(sample), desk);
        QCOMPARE(desk.log, expected);
    }
};

QTEST_APPLESS_MAIN(ButtonMapperTest)
#include "tst_ButtonMapper.moc"
