// SPDX-License-Identifier: MIT
#include "fixtures/pad/MapText.h"
#include "pad/ButtonMapping.h"
#include "pad/KeyNames.h"
#include "support/StrictWarnings.h"

#include <QtTest>
#include <set>

class ButtonMappingTest : public QObject
{
    Q_OBJECT

private slots:
    void goodMaps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("gamepad");
        QTest::addColumn<QString>("expected");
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
        QTest::newRow("spaces around the words") << " A = Return , B = Control_L + x @ 5 " << false
                                                 << "Return Control_L+x@5 s t u d l r";
        QTest::newRow("gamepad by default, keys named")
            << "Select=Escape" << true
            << "pad:A pad:B Escape pad:Start pad:Up pad:Down pad:Left pad:Right";
        QTest::newRow("gamepad controls in the keys map")
            << "A=pad:b,B=PAD:A" << false << "pad:B pad:A s t u d l r";
        QTest::newRow("aliases of one key")
            << "A=Prior,B=Page_Up" << false << "Prior Prior s t u d l r";
    }
    void goodMaps()
    {
        QFETCH(QString, text);
        QFETCH(bool, gamepad);
        QFETCH(QString, expected);
        ButtonMapping mapping =
            ButtonMapping::defaults(gamepad ? PadOutput::gamepad : PadOutput::keys);
        std::string error;
        QVERIFY2(parseMapText(text.toStdString(), mapping, error), error.c_str());
        QCOMPARE(describe(mapping), expected);
        // What is written back reads back the same, as a saved profile must.
        for (const ButtonOutput& output : mapping.buttons) {
            std::string again;
            const auto reread = parseButtonOutput(formatButtonOutput(output), again);
            QVERIFY2(reread && *reread == output, again.c_str());
        }
    }

    void badMaps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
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
        QTest::newRow("no equals sign") << "A=x,Return"
                                        << "'Return' is not BUTTON=OUTPUT";
        QTest::newRow("empty entry") << "A=x,,B=y"
                                     << "an empty entry (BUTTON=OUTPUT expected)";
        QTest::newRow("empty map") << ""
                                   << "an empty entry (BUTTON=OUTPUT expected)";
        QTest::newRow("button twice") << "A=x,a=y"
                                      << "button 'a' is named twice";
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
        QTest::newRow("too many keys") << "A=a+b+c+d+e"
                                       << "more than 4 keys in 'a+b+c+d+e' in 'A=a+b+c+d+e'";
        QTest::newRow("unknown gamepad control")
            << "A=pad:X"
            << "unknown gamepad control 'pad:X' (pad:A pad:B pad:Select pad:Start pad:Up "
               "pad:Down pad:Left pad:Right) in 'A=pad:X'";
    }
    void badMaps()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        ButtonMapping mapping = ButtonMapping::defaults(PadOutput::keys);
        mapping.buttons[7].turboHz = 3; // a mark that must survive the failure
        const ButtonMapping before = mapping;
        std::string why;
        QVERIFY(!parseMapText(text.toStdString(), mapping, why));
        QCOMPARE(QString::fromStdString(why), error);
        QVERIFY(mapping == before);
    }

    void keyTableIsConsistent()
    {
        std::set<std::string> names;
        std::set<std::uint32_t> positions;
        for (const KeyName& key : knownKeys()) {
            QVERIFY2(names.insert(key.name).second, key.name);
            QVERIFY2(key.usPosition > 0 && key.usPosition < 0x100, key.name);
            // Two names may share a keysym (Prior, Page_Up), and then their key too.
            const KeyName* first = findKeysym(key.keysym);
            QCOMPARE(first->usPosition, key.usPosition);
            if (first == &key)
                QVERIFY2(positions.insert(key.usPosition).second, key.name);
        }
        for (char c = 'a'; c <= 'z'; ++c)
            QCOMPARE(findKeyName(std::string(1, c))->keysym,
                     letterKeysym(static_cast<std::uint8_t>(c - 'a' + 'A')));
    }
};

QTEST_APPLESS_MAIN(ButtonMappingTest)
#include "tst_ButtonMapping.moc"
