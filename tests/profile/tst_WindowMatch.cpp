// SPDX-License-Identifier: MIT
// Which saved profile the active window's class chooses, and the "match" and "ignore"
// lists as a profile file holds them.
#include "profile/Profile.h"
#include "profile/WindowMatch.h"
#include "support/StrictWarnings.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

FollowCandidate candidate(const char* name, QStringList match, QStringList ignore = {})
{
    // Each candidate has a default Profile with only its match and ignore globs set.
    FollowCandidate c{QString::fromLatin1(name), Profile{}};
    c.profile.match = std::move(match);
    c.profile.ignore = std::move(ignore);
    return c;
}

// Profiles in the order of their file names, as the follower has them.
const std::vector<FollowCandidate>& players()
{
    // Being static, the list is built once, and its order of arcade, game, retro is the order
    // chooseProfile tries.
    static const std::vector<FollowCandidate> candidates{
        candidate("arcade", {"mame*", "*-arcade"}),
        candidate("game", {"Game?", "steam_app_[0-9]*"}),
        candidate("retro", {"retroarch", "*snes*"}, {"popup*"}),
    };
    return candidates;
}

} // namespace

class WindowMatchTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void choosing_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("chosen");     // empty: the start profile
        QTest::addColumn<QString>("passedOver"); // "ignored": the profile in force stays
        // names holds the window's instance and then its class, as the row names show.
        QTest::newRow("instance, exactly") << QStringList{"retroarch", "x"} << "retro"
                                           << "";
        QTest::newRow("class, without regard to case") << QStringList{"x", "RetroArch"} << "retro"
                                                       << "";
        QTest::newRow("star") << QStringList{"mame64", "MAME"} << "arcade"
                              << "";
        // "Game?" matches both game1 and Game1 because the comparison ignores case, and ? stands
        // for exactly one character.
        QTest::newRow("question mark: one character") << QStringList{"game1", "Game1"} << "game"
                                                      << "";
        // game12 has two characters after "game", so Game? fails, and no other glob matches.
        QTest::newRow("question mark: not two") << QStringList{"game12"} << ""
                                                << "";
        QTest::newRow("bracket range") << QStringList{"steam_app_440"} << "game"
                                       << "";
        QTest::newRow("bracket range: a letter is no digit") << QStringList{"steam_app_x"} << ""
                                                             << "";
        // org.snes9x/gtk matches retro's *snes*, showing that dot and slash match only themselves.
        QTest::newRow("a dot or slash is an ordinary character")
            << QStringList{"org.snes9x/gtk"} << "retro"
            << "";
        // mame-snes matches arcade's mame* and retro's *snes*; the earlier arcade is chosen, and
        // retro is reported as passed over.
        QTest::newRow("two match: the first file wins") << QStringList{"mame-snes"} << "arcade"
                                                        << "retro";
        QTest::newRow("no class matches nothing") << QStringList{} << ""
                                                  << "";
        // Two empty names match none of the globs, so no profile is chosen.
        QTest::newRow("empty names match no star") << QStringList{"", ""} << ""
                                                   << "";
        // popup-menu matches retro's ignore glob popup*, so although Retroarch matches retro, the
        // result is ignored and nothing is chosen.
        QTest::newRow("ignored class") << QStringList{"popup-menu", "Retroarch"} << ""
                                       << "ignored";
        QTest::newRow("no match") << QStringList{"xterm", "XTerm"} << ""
                                  << "";
    }
    void choosing()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, chosen);
        QFETCH(QString, passedOver);
        const FollowChoice choice = chooseProfile(players(), names);
        QCOMPARE(choice.chosen ? choice.chosen->name : QString(), chosen);
        // ignored is checked first, so an ignored window reports "ignored" even if passedOver is
        // also set.
        QCOMPARE(choice.ignored      ? QStringLiteral("ignored")
                 : choice.passedOver ? choice.passedOver->name
                                     : QString(),
                 passedOver);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected"); // match | ignore, or the error's field
        QTest::newRow("both lists")
            << QByteArray(R"({"match": ["a*", "B"], "ignore": ["popup"]})") << "a*,B | popup";
        QTest::newRow("none") << QByteArray("{}") << " | ";
        // A bare text, a number inside the list and an empty glob all give the same message,
        // differing only in the field named after "error ".
        QTest::newRow("a text, not a list")
            << QByteArray(R"({"match": "retroarch"})") << "error match";
        QTest::newRow("a number in the list")
            << QByteArray(R"({"match": ["a", 3]})") << "error match";
        QTest::newRow("an empty glob") << QByteArray(R"({"ignore": [""]})") << "error ignore";
    }
    void reading()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QString error;
        const std::optional<Profile> profile = loadProfile(path, error);
        if (expected.startsWith(QLatin1String("error "))) {
            QVERIFY(!profile);
            QCOMPARE(error, QStringLiteral("%1: field \"%2\": a list of window classes such as "
                                           "[\"retroarch\", \"*snes*\"] expected")
                                .arg(path, expected.mid(6)));
            return;
        }
        QVERIFY2(profile, qPrintable(error));
        QCOMPARE(profile->match.join(',') + " | " + profile->ignore.join(','), expected);
        // Saved again, the file keeps the windows it follows.
        QVERIFY(saveProfile(path, *profile, error));
        const std::optional<Profile> again = loadProfile(path, error);
        QVERIFY(again);
        QCOMPARE(again->match, profile->match);
        QCOMPARE(again->ignore, profile->ignore);
    }
};

QTEST_GUILESS_MAIN(WindowMatchTest)
#include "tst_WindowMatch.moc"
