// SPDX-License-Identifier: MIT
#include "fixtures/pad/MapText.h"
#include "pad/ButtonMapping.h"
#include "pad/KeyNames.h"
#include "pad/MapGrammar.h"
#include "support/StrictWarnings.h"

#include <QtTest>
#include <set>

class ButtonMappingTest : public QObject
{
    Q_OBJECT

private slots:
    // describe lists one word per button in the order A B Select Start Up Down Left Right,
    // followed by any chords. Buttons the map does not name keep their default words, which are
    // their letters for keys output.
    void goodMaps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("gamepad");
        QTest::addColumn<QString>("expected");
        // Select and Start are not named here, so they keep s and t.
        QTest::newRow("a platformer") << "Up=Up,Down=Down,Left=Left,Right=Right,A=space,B=Return"
                                      << false << "space Return s t Up Down Left Right";
        QTest::newRow("one-letter buttons in any case")
            << "a=x,b=z,s=Tab,t=Escape,u=w,d=s,l=a,r=d" << false << "x z Tab Escape w s a d";
        QTest::newRow("long names in any case")
            << "select=F1,START=F2,uP=KP_8" << false << "a b F1 F2 KP_8 d l r";
        QTest::newRow("combination, none and turbo")
            << "A=Control_L+c,B=none,Start=x@15" << false << "Control_L+c none s x@15 u d l r";
        QTest::newRow("turbo combination at the limits")
            << "A=Shift_L+Tab@1,B=z@30" << false << "Shift_L+Tab@1 z@30 s t u d l r";
        // Spaces around names, signs and the turbo rate are dropped.
        QTest::newRow("spaces around the words") << " A = Return , B = Control_L + x @ 5 " << false
                                                 << "Return Control_L+x@5 s t u d l r";
        // With gamepad output every default word is a pad: control, and only Select is replaced by
        // a key.
        QTest::newRow("gamepad by default, keys named")
            << "Select=Escape" << true
            << "pad:A pad:B Escape pad:Start pad:Up pad:Down pad:Left pad:Right";
        QTest::newRow("gamepad controls in the keys map")
            << "A=pad:b,B=PAD:A" << false << "pad:B pad:A s t u d l r";
        // Both names resolve to the same keysym, so both are written back as Prior.
        QTest::newRow("aliases of one key")
            << "A=Prior,B=Page_Up" << false << "Prior Prior s t u d l r";
        // A single character is read as its keysym and written back under that keysym's name.
        QTest::newRow("characters as their keysyms")
            << QString::fromUtf8("A=ä,B=<,S=€+Shift_L") << false
            << "adiaeresis less EuroSign+Shift_L t u d l r";
        QTest::newRow("media keys in a combination")
            << "A=XF86AudioPlay,B=Control_L+XF86AudioRaiseVolume" << false
            << "XF86AudioPlay Control_L+XF86AudioRaiseVolume s t u d l r";
        // The map's own syntax characters can only be given by their names.
        QTest::newRow("syntax characters by name")
            << "A=plus,B=comma,S=equal,T=at,U=slash,D=colon" << false
            << "plus comma equal at slash colon l r";
        // Chords are written after the eight button words as BUTTON+BUTTON=WORD, and Select keeps
        // its own word Escape beside them.
        QTest::newRow("an emulator's states on a Select layer")
            << "Select+A=F5,Select+B=F9,Select=Escape" << false
            << "a b Escape t u d l r Select+A=F5 Select+B=F9";
        // Short button letters in chords come out as full names, so t+U is written as Start+Up.
        QTest::newRow("two layers, a layer button inside another")
            << "S+Start=Return,t+U=Prior" << false
            << "a b s t u d l r Select+Start=Return Start+Up=Prior";
        // Combinations can stand on either side of the '/', and a turbo rate follows the whole
        // word, as in Control_L+c/z@10. A chord can also carry a tap-or-hold word.
        QTest::newRow("tap or hold, turbo and combinations on either side")
            << "B=x/Shift_L,A=Control_L+c/z@10,Select+Up=Tab/Alt_L" << false
            << "Control_L+c/z@10 x/Shift_L s t u d l r Select+Up=Tab/Alt_L";
        QTest::newRow("every pointer word, in any case")
            << "U=pointer:up,D=Pointer:Down,L=pointer:left,R=pointer:right,A=click:left,"
               "B=click:right,Start=click:MIDDLE,Select+U=wheel:up,Select+D=wheel:down"
            << false
            << "click:left click:right s click:middle pointer:up pointer:down pointer:left "
               "pointer:right Select+Up=wheel:up Select+Down=wheel:down";
        // A layer button may have none as its own word while its chords send keys.
        QTest::newRow("a layer button without a word of its own")
            << "Select=none,Select+A=F5" << false << "a b none t u d l r Select+A=F5";
    }
    void goodMaps()
    {
        QFETCH(QString, text);
        QFETCH(bool, gamepad);
        QFETCH(QString, expected);
        // Parsing starts from the defaults and changes only the entries the text names.
        ButtonMapping mapping =
            ButtonMapping::defaults(gamepad ? PadOutput::gamepad : PadOutput::keys);
        std::string error;
        QVERIFY2(parseMapText(text.toStdString(), mapping, error), error.c_str());
        QCOMPARE(describe(mapping), expected);
        // What is written back reads back the same, as a saved profile must.
        for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
            std::string again;
            ButtonOutput output;
            ButtonOutput hold;
            // Each button's output and hold are formatted into one word and parsed again, and the
            // pair must come back equal.
            QVERIFY2(parseButtonWord(formatButtonWord(mapping.buttons[i], mapping.holds[i]), output,
                                     hold, again),
                     again.c_str());
            QVERIFY(output == mapping.buttons[i] && hold == mapping.holds[i]);
        }
    }

    void badMaps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The error lists both the long and the one-letter spellings of the buttons.
        QTest::newRow("unknown button")
            << "A=x,Q=y"
            << "unknown button 'Q' (A B Select Start Up Down Left Right, or A B S T U D L R)";
        QTest::newRow("unknown key") << "Start=Retrun"
                                     << "unknown key name 'Retrun' in 'Start=Retrun'";
        QTest::newRow("key names keep their case") << "A=return"
                                                   << "unknown key name 'return' in 'A=return'";
        QTest::newRow("unknown key in a combination")
            << "A=Control_L+Foo"
            << "unknown key name 'Foo' in 'A=Control_L+Foo'";
        QTest::newRow("missing key after plus")
            << "A=Control_L+"
            << "a key name is missing in 'Control_L+' in 'A=Control_L+'";
        QTest::newRow("no output")
            << "A="
            << "no output given (a key name, keys joined by +, none or pad:BUTTON) in 'A='";
        // The second entry has no '=', and the error quotes only that entry.
        QTest::newRow("no equals sign") << "A=x,Return"
                                        << "'Return' is not BUTTON=OUTPUT";
        QTest::newRow("empty entry") << "A=x,,B=y"
                                     << "an empty entry (BUTTON=OUTPUT expected)";
        // Empty text counts as a single empty entry.
        QTest::newRow("empty map") << ""
                                   << "an empty entry (BUTTON=OUTPUT expected)";
        // Duplicates are found without regard to case, and the error quotes the second spelling.
        QTest::newRow("button twice") << "A=x,a=y"
                                      << "button 'a' is named twice";
        // Turbo rates must be whole numbers from 1 to 30. Thus 31, 0, words and fractions are all
        // refused.
        QTest::newRow("turbo too fast")
            << "A=x@31"
            << "turbo rate '31' is not a whole number of 1 to 30 Hz in 'A=x@31'";
        QTest::newRow("turbo zero")
            << "A=x@0"
            << "turbo rate '0' is not a whole number of 1 to 30 Hz in 'A=x@0'";
        QTest::newRow("turbo not a number")
            << "A=x@fast"
            << "turbo rate 'fast' is not a whole number of 1 to 30 Hz in 'A=x@fast'";
        QTest::newRow("turbo fraction")
            << "A=x@2.5"
            << "turbo rate '2.5' is not a whole number of 1 to 30 Hz in 'A=x@2.5'";
        QTest::newRow("same key twice") << "A=x+x"
                                        << "key 'x' is named twice in 'x+x' in 'A=x+x'";
        // A combination holds at most four keys, so five are refused.
        QTest::newRow("too many keys") << "A=a+b+c+d+e"
                                       << "more than 4 keys in 'a+b+c+d+e' in 'A=a+b+c+d+e'";
        // In "A==" the output is '=' itself, which must be spelled equal.
        QTest::newRow("equal sign as a key")
            << "A=="
            << "the map's own character '=' is spelled by its name 'equal' in 'A=='";
        QTest::newRow("slash as a key")
            << "B=/"
            << "the map's own character '/' is spelled by its name 'slash' in 'B=/'";
        QTest::newRow("colon in a combination")
            << "B=Shift_L+:"
            << "the map's own character ':' is spelled by its name 'colon' in 'B=Shift_L+:'";
        QTest::newRow("two characters are no key")
            << QString::fromUtf8("A=äö") << QString::fromUtf8("unknown key name 'äö' in 'A=äö'");
        // A control character is treated as an unknown key name, and it is quoted back as it is.
        QTest::newRow("a control character is no key") << "A=\x01"
                                                       << "unknown key name '\x01' in 'A=\x01'";
        QTest::newRow("unknown gamepad control")
            << "A=pad:X"
            << "unknown gamepad control 'pad:X' (pad:A pad:B pad:Select pad:Start pad:Up "
               "pad:Down pad:Left pad:Right) in 'A=pad:X'";
        QTest::newRow("unknown button in a chord")
            << "Q+A=x"
            << "unknown button 'Q' (A B Select Start Up Down Left Right, or A B S T U D L R)";
        QTest::newRow("unknown button after the layer")
            << "Select+Z=x"
            << "unknown button 'Z' (A B Select Start Up Down Left Right, or A B S T U D L R)";
        // A and a name the same button, so the chord joins it with itself.
        QTest::newRow("a chord of a button with itself")
            << "A+a=x"
            << "chord 'A+a' joins a button with itself";
        // A chord is one layer button plus one other button, and a third button is refused.
        QTest::newRow("three buttons") << "Select+Start+A=x"
                                       << "'Select+Start+A': one layer button per chord";
        // S+A and Select+A are the same chord, and the error quotes the second spelling.
        QTest::newRow("chord twice") << "Select+A=x,S+A=y"
                                     << "button 'S+A' is named twice";
        QTest::newRow("unknown pointer word")
            << "U=pointer:sideways"
            << "unknown pointer word 'pointer:sideways' (pointer:up pointer:down pointer:left "
               "pointer:right click:left click:middle click:right wheel:up wheel:down) in "
               "'U=pointer:sideways'";
        // Tap-or-hold needs key words on both sides, so a pointer word on either side is refused.
        QTest::newRow("tap or hold of a pointer word")
            << "B=click:left/Shift_L"
            << "tap or hold 'click:left/Shift_L' needs a key word on each side in "
               "'B=click:left/Shift_L'";
        // An empty side gets the same no-output error as an empty word.
        QTest::newRow("tap or hold with an empty side")
            << "B=x/"
            << "no output given (a key name, keys joined by +, none or pad:BUTTON) in 'B=x/'";
        // A layer button's own word must be a plain tap: a key, a combination or none.
        QTest::newRow("layer button's own word is tap or hold")
            << "Select=x/Shift_L,Select+A=F5"
            << "button 'Select' begins a layer, so its own word is a tap: a key, a combination "
               "or none, not 'x/Shift_L'";
        // The order of entries does not matter: the check also applies when the layer button's
        // word comes after its chord.
        QTest::newRow("layer button's own word is turbo, named after the chord")
            << "Select+A=F5,Select=x@5"
            << "button 'Select' begins a layer, so its own word is a tap: a key, a combination "
               "or none, not 'x@5'";
        QTest::newRow("layer button's own word is a pointer word")
            << "Select+A=F5,Select=click:left"
            << "button 'Select' begins a layer, so its own word is a tap: a key, a combination "
               "or none, not 'click:left'";
    }
    void badMaps()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        ButtonMapping mapping = ButtonMapping::defaults(PadOutput::keys);
        // Giving buttons[7] a turbo of 3 makes the mapping differ from the plain defaults. The
        // comparison with before then shows a failed parse leaves nothing changed, even for
        // entries read before the error, like A=x in "A=x,Q=y".
        mapping.buttons[7].turboHz = 3; // a mark that must survive the failure
        const ButtonMapping before = mapping;
        std::string why;
        QVERIFY(!parseMapText(text.toStdString(), mapping, why));
        QCOMPARE(QString::fromStdString(why), error);
        QVERIFY(mapping == before);
    }

    void keyWords_data()
    {
        // The keysym values are X's own (keysymdef.h, XF86keysym.h).
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<uint>("keysym");
        // Each row pairs a word with the keysym keysymFromWord must return for it, where 0 means
        // the word is refused.
        const struct
        {
            const char* word;
            uint keysym;
        } rows[] = {
            {"plus", 0x2b},
            {"less", 0x3c},
            {"at", 0x40},
            {"adiaeresis", 0xe4},
            {"EuroSign", 0x20ac},
            {"ISO_Level3_Shift", 0xfe03},
            {"Multi_key", 0xff20},
            {"Meta_L", 0xffe7},
            {"F13", 0xffca},
            {"F24", 0xffd5},
            {"F25", 0xffd6},
            {"F35", 0xffe0},
            {"XF86AudioPlay", 0x1008ff14},
            {"XF86AudioMute", 0x1008ff12},
            {"XF86AudioRaiseVolume", 0x1008ff13},
            {"XF86Back", 0x1008ff26},
            {"Cyrillic_a", 0x6c1},
            {"dead_acute", 0xfe51},
            {"Help", 0xff6a},
            {"Undo", 0xff65},
            {"a", 0x61},
            {"A", 0x41},
            {"7", 0x37},
            {"Return", 0xff0d},
            {"Page_Up", 0xff55},
            {"\xc3\xa4", 0xe4}, // ä
            {"<", 0x3c},
            {"\xe2\x82\xac", 0x20ac},        // €
            {"\xd0\xb0", 0x6c1},             // Cyrillic а
            {"\xf0\x9f\x8e\xae", 0x101f3ae}, // a character with no keysym of its own
            {"return", 0},
            {"f13", 0},
            {"xf86audioplay", 0},
            {"+", 0},
            {",", 0},
            {"=", 0},
            {"@", 0},
            {"/", 0},
            {":", 0},
            {"\t", 0},
            {"\x7f", 0},
            {"NoSymbol", 0},
            {"VoidSymbol", 0},
            {"\xc3", 0},         // a character cut short
            {"\xc0\xbc", 0},     // '<' in an overlong form
            {"\xed\xa0\x80", 0}, // a surrogate
        };
        // The second argument to toPercentEncoding lists characters to leave as they are. The
        // map's syntax characters therefore stay readable in row names, while control and
        // non-ASCII bytes are percent-encoded into distinct, printable names.
        for (const auto& row : rows)
            QTest::addRow("%s", QByteArray(row.word).toPercentEncoding("<>@+,=/:").constData())
                << QByteArray(row.word) << row.keysym;
    }
    void keyWords()
    {
        QFETCH(QByteArray, word);
        QFETCH(uint, keysym);
        // Refused words give 0: key names in the wrong case, bare syntax characters, control
        // characters, NoSymbol, VoidSymbol, and broken, overlong or surrogate UTF-8.
        QCOMPARE(uint(keysymFromWord(word.toStdString())), keysym);
        // Checks the round trip: the name keysymName gives for an accepted keysym must read back
        // to the same value.
        if (keysym != 0) {
            // What a profile writes back names the same keysym again.
            QCOMPARE(uint(keysymFromWord(keysymName(keysym))), keysym);
        }
    }

    void usPositionsFallBackForTheMainKeys_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<uint>("position");
        QTest::newRow("a") << "a" << 30u;
        QTest::newRow("z") << "z" << 44u;
        QTest::newRow("Escape") << "Escape" << 1u;
        QTest::newRow("F13") << "F13" << 183u;
        QTest::newRow("F24") << "F24" << 194u;
        QTest::newRow("Page_Up") << "Page_Up" << 104u;
        QTest::newRow("Super_L") << "Super_L" << 125u;
        // 0 means no fallback position: plus is on a shifted level, and adiaeresis has no key on
        // the US layout.
        QTest::newRow("plus is a level up") << "plus" << 0u;
        QTest::newRow("no US key") << "adiaeresis" << 0u;
    }
    void usPositionsFallBackForTheMainKeys()
    {
        QFETCH(QString, word);
        QFETCH(uint, position);
        // The word is first turned into a keysym by keysymFromWord, and usPosition then maps that
        // keysym, not the word itself.
        QCOMPARE(uint(usPosition(keysymFromWord(word.toStdString()))), position);
    }
};

QTEST_APPLESS_MAIN(ButtonMappingTest)
#include "tst_ButtonMapping.moc"
