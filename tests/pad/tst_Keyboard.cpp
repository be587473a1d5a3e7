// SPDX-License-Identifier: MIT
#include "fixtures/pad/RecordingKeyboard.h"
#include "pad/ButtonMap.h"
#include "pad/KeyGate.h"
#include "support/StrictWarnings.h"

#include <QtTest>

// Each test drives the Keyboard inside a RecordingKeyboard fixture and reads back the strings
// recorded in events, where "+" marks a key-down and "-" a key-up of the named key, as in "+a".
class KeyboardTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function, so failOnUnexpectedWarnings is in force for
    // each one.
    void init() { failOnUnexpectedWarnings(); }

    // Every code from 0 to 255 is pressed and then released in ascending order.
    void onlyPadLettersCanBeSent()
    {
        RecordingKeyboard keys;
        for (int vk = 0; vk < 256; ++vk) {
            keys.keyboard.keybd_event(static_cast<BYTE>(vk), 0, 0, 0);
            keys.keyboard.keybd_event(static_cast<BYTE>(vk), 0, KEYEVENTF_KEYUP, 0);
        }
        QStringList letters;
        for (const std::string& e : keys.events)
            letters << QString::fromStdString(e);
        // The expected list is therefore in code order, with each letter's up right after its
        // down. The other 248 codes leave no trace. An upper-case code such as 'A' arrives as the
        // lower-case name "a".
        QCOMPARE(letters, (QStringList{"+a", "-a", "+b", "-b", "+d", "-d", "+l", "-l", "+r", "-r",
                                       "+s", "-s", "+t", "-t", "+u", "-u"}));
    }

    // Each row gives the codes pressed, then the codes released before releaseHeldKeys runs, and
    // the key-ups that call must send.
    void releaseSendsKeyUpForHeldKeysOnly_data()
    {
        QTest::addColumn<QByteArray>("downs");
        QTest::addColumn<QByteArray>("ups");
        QTest::addColumn<QStringList>("released");

        QTest::newRow("nothing held") << QByteArray() << QByteArray() << QStringList{};
        QTest::newRow("one held") << QByteArray("A") << QByteArray() << QStringList{"-a"};
        QTest::newRow("pressed then released")
            << QByteArray("A") << QByteArray("A") << QStringList{};
        // R, L and A, pressed in that order, come up as a, l, r, so the release does not follow
        // the order of the presses.
        QTest::newRow("held in map order")
            << QByteArray("RLA") << QByteArray() << QStringList{"-a", "-l", "-r"};
        // Three downs of U hold it once, so only one key-up is owed.
        QTest::newRow("repeated key-down held once")
            << QByteArray("UUU") << QByteArray() << QStringList{"-u"};
    }

    void releaseSendsKeyUpForHeldKeysOnly()
    {
        QFETCH(QByteArray, downs);
        QFETCH(QByteArray, ups);
        QFETCH(QStringList, released);

        RecordingKeyboard keys;
        for (char vk : downs)
            keys.keyboard.keybd_event(static_cast<BYTE>(vk), 0, 0, 0);
        for (char vk : ups)
            keys.keyboard.keybd_event(static_cast<BYTE>(vk), 0, KEYEVENTF_KEYUP, 0);
        // Clearing the log leaves only what releaseHeldKeys itself sends.
        keys.events.clear();
        keys.keyboard.releaseHeldKeys();
        QStringList sent;
        for (const std::string& e : keys.events)
            sent << QString::fromStdString(e);
        QCOMPARE(sent, released);
        // After the release no letter may remain in heldLetters.
        QCOMPARE(keys.heldLetters(), std::uint8_t{0});
    }

    // The default letters send every key-up; a user's map only those of keys it holds,
    // so that it never lets go of a key another program holds.
    void aKeyUpForAKeyNotHeld_data()
    {
        QTest::addColumn<bool>("always");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("the letters' rule") << true << QStringList{"-x"};
        QTest::newRow("a user's map") << false << QStringList{};
    }
    void aKeyUpForAKeyNotHeld()
    {
        QFETCH(bool, always);
        QFETCH(QStringList, sent);
        RecordingKeyboard keys;
        // 'x' was never pressed, so only Up::always lets its key-up through.
        keys.keyboard.sendKey('x', false, always ? Keyboard::Up::always : Keyboard::Up::ifHeld);
        // QStringList::value(0) gives an empty string for an empty list, which matches the "" used
        // when nothing was sent. The size check below catches any extra event.
        QCOMPARE(QString::fromStdString(keys.events.empty() ? "" : keys.events[0]), sent.value(0));
        QCOMPARE(keys.events.size(), std::size_t(sent.size()));
    }

    // While the gate is shut nothing reaches the desktop and nothing is held there;
    // what went down before it shut still comes up.
    void aShutGateSendsAndHoldsNothing()
    {
        // A KeyGate stub whose keysMayPass reports the open flag. The flag starts open, so 'a'
        // goes through.
        struct Gate final : KeyGate
        {
            bool open = true;
            bool keysMayPass() override { return open; }
        } gate;
        RecordingKeyboard keys;
        keys.keyboard.setGate(&gate);
        keys.keyboard.sendKey('a', true);
        gate.open = false;
        // With the gate shut, neither the down of 'b' nor the forced up of 'x' is recorded, and
        // 'b' is not counted as held.
        keys.keyboard.sendKey('b', true);
        keys.keyboard.sendKey('x', false, Keyboard::Up::always);
        QCOMPARE(keys.keyboard.heldKeys(), std::vector<std::uint32_t>{'a'});
        // The key-up of 'a' still passes the shut gate, which gives "+a", "-a".
        keys.keyboard.releaseHeldKeys();
        QCOMPARE(keys.events, (std::vector<std::string>{"+a", "-a"}));
        keys.keyboard.setGate(nullptr);
    }

    void changingTheSinkReleasesThroughTheOldOne()
    {
        RecordingKeyboard keys, next;
        keys.keyboard.keybd_event('S', 0, 0, 0);
        keys.events.clear();
        // Switching the sink lets go of 'S' through the old sink, so "-s" lands in keys.events and
        // not in next.events. Later key events go to next.
        keys.keyboard.setSink(&next);
        QCOMPARE(keys.events, std::vector<std::string>{"-s"});
        keys.keyboard.keybd_event('A', 0, 0, 0);
        QCOMPARE(next.events, std::vector<std::string>{"+a"});
        // next is declared after keys and so is destroyed first; the keyboard is pointed away from
        // it here.
        keys.keyboard.setSink(nullptr);
    }
};

QTEST_APPLESS_MAIN(KeyboardTest)
#include "tst_Keyboard.moc"
