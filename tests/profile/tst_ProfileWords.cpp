// SPDX-License-Identifier: MIT
#include "pad/MapGrammar.h"
#include "profile/Profile.h"
#include "support/StrictWarnings.h"

#include <QtTest>

namespace {

// Base words, then each layer's, then the hold time and the pointer's speeds.
QString describe(const ButtonMapping& mapping)
{
    // Each base word is formatted with its hold word, so a tap-or-hold shows as tap/hold.
    QStringList words;
    for (std::size_t i = 0; i < kButtonMap.size(); ++i)
        words << QString::fromStdString(formatButtonWord(mapping.buttons[i], mapping.holds[i]));
    // layers is indexed by the button that opens the layer, using the same kButtonMap order as
    // buttons, and l is printed as that button's name.
    for (std::size_t l = 0; l < kButtonMap.size(); ++l) {
        for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
            const ButtonLayer& layer = mapping.layers[l];
            // Only entries the layer names are printed, so a layer with none adds no words.
            if (layer.named[i])
                words << QStringLiteral("%1+%2=%3")
                             .arg(kButtonMap[l].button, kButtonMap[i].button,
                                  QString::fromStdString(
                                      formatButtonWord(layer.buttons[i], layer.holds[i])));
        }
    }
    // The hold time and pointer speeds are always appended, so rows that set none still show the
    // values loaded: hold 200 and pointer 100 800 1000.
    words << QStringLiteral("hold %1 pointer %2 %3 %4")
                 .arg(mapping.holdMs)
                 .arg(mapping.pointer.start)
                 .arg(mapping.pointer.top)
                 .arg(mapping.pointer.rampMs);
    return words.join(' ');
}

} // namespace

class ProfileWordsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected"); // the map, or the error with %1 for the path
        QTest::newRow("an emulator's Select layer")
            << QByteArray(R"({"buttons": {"Select": "Escape"},
                              "layers": {"Select": {"A": "F5", "B": "F9"}}})")
            << "a b Escape t u d l r Select+A=F5 Select+B=F9 hold 200 pointer 100 800 1000";
        QTest::newRow("tap or hold with its time")
            << QByteArray(R"({"buttons": {"B": "x/Shift_L"}, "holdMs": 350})")
            << "a x/Shift_L s t u d l r hold 350 pointer 100 800 1000";
        // 50 is accepted as the lower limit, and the layer named "T" prints as Start because
        // describe uses kButtonMap's name.
        QTest::newRow("hold time at its limits")
            << QByteArray(R"({"holdMs": 50, "layers": {"T": {"B": "y/Alt_L"}}})")
            << "a b s t u d l r Start+B=y/Alt_L hold 50 pointer 100 800 1000";
        QTest::newRow("a media centre's pointer")
            << QByteArray(R"({"buttons": {"Up": "pointer:up", "A": "click:left"},
                              "pointer": {"start": 50, "top": 1200, "rampMs": 0}})")
            << "click:left b s t pointer:up d l r hold 200 pointer 50 1200 0";
        // 49 and 1001 fall just outside 50..1000; in the third row, 200.5 is refused although it
        // lies in range, because it is not whole.
        QTest::newRow("hold time too short")
            << QByteArray(R"({"holdMs": 49})")
            << "%1: field \"holdMs\": a whole number of milliseconds from 50 to 1000 expected";
        QTest::newRow("hold time too long")
            << QByteArray(R"({"holdMs": 1001})")
            << "%1: field \"holdMs\": a whole number of milliseconds from 50 to 1000 expected";
        QTest::newRow("hold time not whole")
            << QByteArray(R"({"holdMs": 200.5})")
            << "%1: field \"holdMs\": a whole number of milliseconds from 50 to 1000 expected";
        QTest::newRow("unknown layer button")
            << QByteArray(R"({"layers": {"Q": {"A": "x"}}})")
            << "%1: field \"layers.Q\": unknown button (A B Select Start Up Down Left Right)";
        // "S" names Select itself, which opens this layer, so it is refused.
        QTest::newRow("a layer button in its own layer")
            << QByteArray(R"({"layers": {"Select": {"S": "x"}}})")
            << "%1: field \"layers.Select.S\": a layer button cannot be in its own layer";
        QTest::newRow("bad word in a layer")
            << QByteArray(R"({"layers": {"Select": {"A": "pointer:sideways"}}})")
            << "%1: field \"layers.Select.A\": unknown pointer word 'pointer:sideways' "
               "(pointer:up pointer:down pointer:left pointer:right click:left click:middle "
               "click:right wheel:up wheel:down)";
        // Select opens a layer, so its own word must be a tap; turbo x@5 is refused, and the error
        // names the field layers.
        QTest::newRow("turbo on a layer button")
            << QByteArray(R"({"buttons": {"Select": "x@5"}, "layers": {"Select": {"A": "F5"}}})")
            << "%1: field \"layers\": button 'Select' begins a layer, so its own word is a tap: "
               "a key, a combination or none, not 'x@5'";
        // top 100 below start 500 is refused; only the two speeds are compared.
        QTest::newRow("top below start")
            << QByteArray(R"({"pointer": {"start": 500, "top": 100}})")
            << "%1: field \"pointer.top\": the top speed is below the start speed";
        QTest::newRow("unknown pointer field")
            << QByteArray(R"({"pointer": {"speed": 5}})")
            << "%1: field \"pointer.speed\": unknown field (start, top, rampMs)";
        // rampMs accepts 0 to 10000, so -1 falls one below the range.
        QTest::newRow("negative ramp")
            << QByteArray(R"({"pointer": {"rampMs": -1}})")
            << "%1: field \"pointer.rampMs\": a whole number of milliseconds from 0 to 10000 "
               "expected";
    }
    void reading()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        file.close();
        QString error;
        const std::optional<Profile> profile = loadProfile(path, error);
        if (expected.contains(QLatin1String("%1"))) {
            QVERIFY(!profile);
            QCOMPARE(error, expected.arg(path));
        } else {
            QVERIFY2(profile, qPrintable(error));
            QCOMPARE(describe(profile->mapping), expected);
        }
    }

    void everyKindRoundTrips()
    {
        QTemporaryDir dir;
        Profile profile;
        std::string why;
        // The text covers each kind of word: a key, layer entries, tap-or-hold with turbo, a
        // pointer move, a wheel step and a click.
        QVERIFY(parseMapText("Select=Escape,Select+A=F5,Select+B=F9/Shift_L@5,B=x/Shift_L,"
                             "U=pointer:up,R=wheel:down,Start=click:middle",
                             profile.mapping, why));
        profile.mapping.holdMs = 120;
        profile.mapping.pointer = {150, 900, 700};
        const QString path = dir.filePath("pad.json");
        QString error;
        QVERIFY2(saveProfile(path, profile, error), qPrintable(error));
        const std::optional<Profile> again = loadProfile(path, error);
        QVERIFY2(again, qPrintable(error));
        // Comparing the described words first shows which word differs on failure, and operator==
        // then covers anything describe does not print.
        QCOMPARE(describe(again->mapping), describe(profile.mapping));
        QVERIFY(again->mapping == profile.mapping);
    }
};

// QTEST_APPLESS_MAIN creates no QCoreApplication, unlike the other tests here, which use
// QTEST_GUILESS_MAIN.
QTEST_APPLESS_MAIN(ProfileWordsTest)
#include "tst_ProfileWords.moc"
