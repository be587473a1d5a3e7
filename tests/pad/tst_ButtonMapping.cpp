// SPDX-License-Identifier: MIT
#include "pad/ButtonMapping.h"
#include "pad/KeyNames.h"
#include "pad/MapGrammar.h"
#include "support/StrictWarnings.h"

#include <QtTest>
#include <set>

namespace {

// The eight words in table order, as the map would write them back, then each layer's.
QString describe(const ButtonMapping& mapping)
{
    QStringList outputs;
    for (std::size_t i = 0; i < kButtonMap.size(); ++i)
        outputs << QString::fromStdString(formatButtonWord(mapping.buttons[i], mapping.holds[i]));
    for (std::size_t l = 0; l < kButtonMap.size(); ++l) {
        const ButtonLayer& layer = mapping.layers[l];
        for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
            if (layer.named[i])
                outputs << QStringLiteral("%1+%2=%3")
                               .arg(kButtonMap[l].button, kButtonMap[i].button,
                                    QString::fromStdString(
                                        formatButtonWord(layer.buttons[i], layer.holds[i])));
        }
    }
    return outputs.join(' ');
}

} // namespace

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
        QTest::newRow("an emulator's states on a Select layer")
            << "Select+A=F5,Select+B=F9,Select=Escape" << false
            << "a b Escape t u d l r Select+A=F5 Select+B=F9";
        QTest::newRow("two layers, a layer button inside another")
            << "S+Start=Return,t+U=Prior" << false
            << "a b s t u d l r Select+Start=Return Start+Up=Prior";
        QTest::newRow("tap or hold, turbo and combinations on either side")
            << "B=x/Shift_L,A=Control_L+c/z@10,Select+Up=Tab/Alt_L" << false
            << "Control_L+c/z@10 x/Shift_L s t u d l r Select+Up=Tab/Alt_L";
        QTest::newRow("every pointer word, in any case")
            << "U=pointer:up,D=Pointer:Down,L=pointer:left,R=pointer:right,A=click:left,"
               "B=click:right,Start=click:MIDDLE,Select+U=wheel:up,Select+D=wheel:down"
            << false
            << "click:left click:right s click:middle pointer:up pointer:down pointer:left "
               "pointer:right Select+Up=wheel:up Select+Down=wheel:down";
        QTest::newRow("a layer button without a word of its own")
            << "Select=none,Select+A=F5" << false << "a b none t u d l r Select+A=F5";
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
        for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
            std::string again;
            ButtonOutput output;
            ButtonOutput hold;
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
        QTest::newRow("unknown button in a chord")
            << "Q+A=x"
            << "unknown button 'Q' (A B Select Start Up Down Left Right, or A B S T U D L R)";
        QTest::newRow("unknown button after the layer")
            << "Select+Z=x"
            << "unknown button 'Z' (A B Select Start Up Down Left Right, or A B S T U D L R)";
        QTest::newRow("a chord of a button with itself")
            << "A+a=x"
            << "chord 'A+a' joins a button with itself";
        QTest::newRow("three buttons") << "Select+Start+A=x"
                                       << "'Select+Start+A': one layer button per chord";
        QTest::newRow("chord twice") << "Select+A=x,S+A=y"
                                     << "button 'S+A' is named twice";
        QTest::newRow("unknown pointer word")
            << "U=pointer:sideways"
            << "unknown pointer word 'pointer:sideways' (pointer:up pointer:down pointer:left "
               "pointer:right click:left click:middle click:right wheel:up wheel:down) in "
               "'U=pointer:sideways'";
        QTest::newRow("tap or hold of a pointer word")
            << "B=click:left/Shift_L"
            << "tap or hold 'click:left/Shift_L' needs a key word on each side in "
               "'B=click:left/Shift_L'";
        QTest::newRow("tap or hold with an empty side")
            << "B=x/"
            << "no output given (a key name, keys joined by +, none or pad:BUTTON) in 'B=x/'";
        QTest::newRow("layer button's own word is tap or hold")
            << "Select=x/Shift_L,Select+A=F5"
            << "button 'Select' begins a layer, so its own word is a tap: a key, a combination "
               "or none, not 'x/Shift_L'";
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
