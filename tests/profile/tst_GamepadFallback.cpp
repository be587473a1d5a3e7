// SPDX-License-Identifier: MIT
#include "fixtures/pad/MapText.h"
#include "profile/GamepadFallback.h"
#include "support/StrictWarnings.h"

#include <QtTest>

class GamepadFallbackTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls a private slot named init before every test function, so each row of each test
    // starts with failOnUnexpectedWarnings in force.
    void init() { failOnUnexpectedWarnings(); }

    void gamepadButtonsSendNothing_data()
    {
        // The output column selects the PadOutput passed to mapOf, and expected lists one word per
        // button in the order A B Select Start Up Down Left Right, as every row shows.
        QTest::addColumn<QString>("output"); // the map's output for the buttons it leaves out
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the letters stay") << "keys"
                                          << ""
                                          << "a b s t u d l r";
        QTest::newRow("all gamepad") << "gamepad"
                                     << ""
                                     << "none none none none none none none none";
        QTest::newRow("keys among gamepad controls keep theirs")
            << "gamepad"
            << "A=Return,Select=Escape"
            << "Return none Escape none none none none none";
        // B's gamepad word pad:A becomes none, while Start's x@5 passes through unchanged, turbo
        // and all; only gamepad words are replaced.
        QTest::newRow("one gamepad button among keys, turbo kept") << "keys"
                                                                   << "B=pad:A,Start=x@5"
                                                                   << "a none s x@5 u d l r";
    }

    void gamepadButtonsSendNothing()
    {
        QFETCH(QString, output);
        QFETCH(QString, map);
        QFETCH(QString, expected);
        const ButtonMapping fallback =
            withoutGamepad(mapOf(map.toLatin1().constData(),
                                 output == "gamepad" ? PadOutput::gamepad : PadOutput::keys));
        QCOMPARE(describe(fallback), expected);
        // Beyond the eight words matching, the mapping as a whole must report no gamepad use.
        QVERIFY(!fallback.usesGamepad());
    }
};

QTEST_GUILESS_MAIN(GamepadFallbackTest)
#include "tst_GamepadFallback.moc"
