// SPDX-License-Identifier: MIT
#include "fixtures/pad/RecordingKeyboard.h"
#include "pad/ButtonMap.h"
#include "support/StrictWarnings.h"

#include <QtTest>

class KeyboardTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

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
        QCOMPARE(letters, (QStringList{"+a", "-a", "+b", "-b", "+d", "-d", "+l", "-l", "+r", "-r",
                                       "+s", "-s", "+t", "-t", "+u", "-u"}));
    }

    void releaseSendsKeyUpForHeldKeysOnly_data()
    {
        QTest::addColumn<QByteArray>("downs");
        QTest::addColumn<QByteArray>("ups");
        QTest::addColumn<QStringList>("released");

        QTest::newRow("nothing held") << QByteArray() << QByteArray() << QStringList{};
        QTest::newRow("one held") << QByteArray("A") << QByteArray() << QStringList{"-a"};
        QTest::newRow("pressed then released")
            << QByteArray("A") << QByteArray("A") << QStringList{};
        QTest::newRow("held in map order")
            << QByteArray("RLA") << QByteArray() << QStringList{"-a", "-l", "-r"};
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
        keys.events.clear();
        keys.keyboard.releaseHeldKeys();
        QStringList sent;
        for (const std::string& e : keys.events)
            sent << QString::fromStdString(e);
        QCOMPARE(sent, released);
        QCOMPARE(keys.keyboard.heldKeys(), std::uint8_t{0});
    }

    void changingTheSinkReleasesThroughTheOldOne()
    {
        RecordingKeyboard keys, next;
        keys.keyboard.keybd_event('S', 0, 0, 0);
        keys.events.clear();
        keys.keyboard.setSink(&next);
        QCOMPARE(keys.events, std::vector<std::string>{"-s"});
        keys.keyboard.keybd_event('A', 0, 0, 0);
        QCOMPARE(next.events, std::vector<std::string>{"+a"});
        keys.keyboard.setSink(nullptr);
    }
};

QTEST_APPLESS_MAIN(KeyboardTest)
#include "tst_Keyboard.moc"
