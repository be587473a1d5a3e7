// SPDX-License-Identifier: MIT
#include "keys/KeymapPlaces.h"
#include "keys/UinputKeySink.h"
#include "pad/KeyNames.h"
#include "support/StrictWarnings.h"

#include <QtTest>
#include <linux/input-event-codes.h>

// Each test builds KeymapPlaces from a layout name and checks where it finds keysyms, or which key
// is its AltGr.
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
        // The expected key as a Linux input code, or -1 when placeOf must give nothing.
        QTest::addColumn<int>("code"); // -1: no key makes it
        QTest::addColumn<bool>("shifted");
        QTest::addColumn<bool>("level3"); // with the layout's AltGr
        // level3 defaults to false, so most rows give only four fields.
        const struct
        {
            const char* layout;
            const char* word;
            int code;
            bool shifted;
            bool level3 = false;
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
            // Third and fourth levels: AltGr, and Shift with it; a level Shift reaches
            // is preferred to one that needs AltGr.
            {"de", "at", KEY_Q, false, true},
            {"de", "bar", KEY_102ND, false, true},
            {"de", "backslash", KEY_MINUS, false, true},
            {"de", "braceleft", KEY_7, false, true},
            {"de", "asciitilde", KEY_RIGHTBRACE, false, true},
            {"de", "mu", KEY_M, false, true},
            {"de", "sterling", KEY_3, true, true},
            {"de", "section", KEY_3, true, false},
            {"de", "EuroSign", KEY_EURO, false}, // its own key, before AltGr+E
            {"fr", "at", KEY_0, false, true},
            {"us", "at", KEY_2, true, false},
        };
        // Each row is named by layout and word, for example "de z".
        for (const auto& row : rows)
            QTest::addRow("%s %s", row.layout, row.word)
                << row.layout << row.word << row.code << row.shifted << row.level3;
    }
    // keysymFromWord gives 0 for a word it does not know, so a misspelt row fails before placeOf
    // is asked.
    void theLayoutPlacesEachKeysym()
    {
        QFETCH(QString, layout);
        QFETCH(QString, word);
        QFETCH(int, code);
        QFETCH(bool, shifted);
        QFETCH(bool, level3);
        // The Latin-1 copy lives until the end of this statement, which covers the constructor
        // call.
        const KeymapPlaces places(layout.toLatin1().constData());
        QVERIFY(places.haveLayout());
        const std::uint32_t keysym = keysymFromWord(word.toStdString());
        QVERIFY(keysym != 0);
        const std::optional<KeymapPlaces::Place> place = places.placeOf(keysym);
        QCOMPARE(place ? int(place->code) : -1, code);
        // shifted and level3 are compared only when a place was found; rows with -1 leave them
        // unchecked.
        if (place) {
            QCOMPARE(place->shifted, shifted);
            QCOMPARE(place->level3, level3);
        }
    }

    // The key a level-3 place is pressed with: the one the layout makes AltGr.
    void theLevel3KeyIsTheLayouts_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("code");
        QTest::newRow("de: Right Alt") << "de"
                                       << "" << KEY_RIGHTALT;
        QTest::newRow("fr: Right Alt") << "fr"
                                       << "" << KEY_RIGHTALT;
        QTest::newRow("us altgr-intl: Right Alt") << "us"
                                                  << "altgr-intl" << KEY_RIGHTALT;
    }
    // A layout with no variant passes nullptr rather than an empty name.
    void theLevel3KeyIsTheLayouts()
    {
        QFETCH(QString, layout);
        QFETCH(QString, variant);
        QFETCH(int, code);
        // Held in a named array so that its data outlives the constructor call below.
        const QByteArray variantName = variant.toLatin1();
        const KeymapPlaces places(layout.toLatin1().constData(),
                                  variant.isEmpty() ? nullptr : variantName.constData());
        QVERIFY(places.haveLayout());
        QCOMPARE(int(places.level3Key()), code);
    }

    // The word is refused before any device is made, so this needs no /dev/uinput.
    void aKeysymNoKeyMakesIsRefusedByName()
    {
        // Fixes the layout the sink reads, so that Cyrillic_a surely has no key, as the "us
        // Cyrillic_a" row shows.
        qputenv("XKB_DEFAULT_LAYOUT", "us");
        std::string error;
        // "a" has a key in that layout, so only the second keysym can be named in the refusal.
        const std::uint32_t keysyms[] = {keysymFromWord("a"), keysymFromWord("Cyrillic_a")};
        // The path does not exist, so the expected message can only come from the keysym check,
        // which runs before any open.
        QVERIFY(!UinputKeySink::open("/nonexistent/uinput", error, keysyms));
        QCOMPARE(QString::fromStdString(error),
                 "no key of the keyboard layout makes Cyrillic_a, so the virtual keyboard "
                 "cannot send it");
        qunsetenv("XKB_DEFAULT_LAYOUT");
    }
};

// Runs without creating any Qt application object.
QTEST_APPLESS_MAIN(KeymapPlacesTest)
#include "tst_KeymapPlaces.moc"
