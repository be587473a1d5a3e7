// SPDX-License-Identifier: MIT
#include "keys/KeymapPlaces.h"
#include "keys/UinputKeySink.h"
#include "pad/KeyNames.h"
#include "support/StrictWarnings.h"

#include <QtTest>
#include <linux/input-event-codes.h>

class KeymapPlacesTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    // Where the virtual keyboard presses a keysym for the reader's layout to make it.
    void theLayoutPlacesEachKeysym_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("code"); // -1: no key makes it
        QTest::addColumn<bool>("shifted");
        const struct
        {
            const char* layout;
            const char* word;
            int code;
            bool shifted;
        } rows[] = {
            {"us", "a", KEY_A, false},
            {"us", "z", KEY_Z, false},
            {"us", "plus", KEY_EQUAL, true},
            {"us", "at", KEY_2, true},
            {"us", "less", KEY_102ND, false}, // pc105 has the key left of Z
            {"us", "A", KEY_A, true},
            {"us", "F12", KEY_F12, false},
            {"us", "F13", -1, false}, // its key makes XF86Tools
            {"us", "F24", -1, false},
            {"us", "XF86AudioPlay", KEY_PLAYPAUSE, false},
            {"us", "XF86AudioMute", KEY_MUTE, false},
            {"us", "XF86AudioRaiseVolume", KEY_VOLUMEUP, false},
            {"us", "XF86Back", KEY_BACK, false},
            {"us", "Help", KEY_HELP, false},
            {"us", "Undo", KEY_UNDO, false},
            {"us", "Return", KEY_ENTER, false},
            {"us", "KP_End", KEY_KP1, false},
            {"us", "KP_1", -1, false}, // wants Num Lock
            {"us", "adiaeresis", -1, false},
            {"us", "Cyrillic_a", -1, false},
            {"us", "F35", -1, false},
            {"de", "z", KEY_Y, false},
            {"de", "adiaeresis", KEY_APOSTROPHE, false},
            {"de", "less", KEY_102ND, false},
            {"de", "plus", KEY_RIGHTBRACE, false},
            {"de", "dead_acute", KEY_EQUAL, false},
            {"ru", "Cyrillic_a", KEY_F, false},
        };
        for (const auto& row : rows)
            QTest::addRow("%s %s", row.layout, row.word)
                << row.layout << row.word << row.code << row.shifted;
    }
    void theLayoutPlacesEachKeysym()
    {
        QFETCH(QString, layout);
        QFETCH(QString, word);
        QFETCH(int, code);
        QFETCH(bool, shifted);
        const KeymapPlaces places(layout.toLatin1().constData());
        QVERIFY(places.haveLayout());
        const std::uint32_t keysym = keysymFromWord(word.toStdString());
        QVERIFY(keysym != 0);
        const std::optional<KeymapPlaces::Place> place = places.placeOf(keysym);
        QCOMPARE(place ? int(place->code) : -1, code);
        if (place)
            QCOMPARE(place->shifted, shifted);
    }

    // The word is refused before any device is made, so this needs no /dev/uinput.
    void aKeysymNoKeyMakesIsRefusedByName()
    {
        qputenv("XKB_DEFAULT_LAYOUT", "us");
        std::string error;
        const std::uint32_t keysyms[] = {keysymFromWord("a"), keysymFromWord("Cyrillic_a")};
        QVERIFY(!UinputKeySink::open("/nonexistent/uinput", error, keysyms));
        QCOMPARE(QString::fromStdString(error),
                 "no key of the keyboard layout makes Cyrillic_a, so the virtual keyboard "
                 "cannot send it");
        qunsetenv("XKB_DEFAULT_LAYOUT");
    }
};

QTEST_APPLESS_MAIN(KeymapPlacesTest)
#include "tst_KeymapPlaces.moc"
