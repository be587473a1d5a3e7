// SPDX-License-Identifier: MIT
#include "profile/MappingChoice.h"
#include "profile/Profile.h"
#include "support/StrictWarnings.h"

#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString describe(const ButtonMapping& mapping)
{
    QStringList outputs;
    for (const ButtonOutput& output : mapping.buttons)
        outputs << QString::fromStdString(formatButtonOutput(output));
    return outputs.join(' ');
}

QString writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

class ProfileTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected"); // the map, or the error with %1 for the path
        QTest::newRow("buttons only")
            << QByteArray(R"({"buttons": {"A": "space", "b": "Return", "Up": "Up"}})")
            << "space Return s t Up d l r";
        QTest::newRow("gamepad with one key")
            << QByteArray(R"({"output": "gamepad", "buttons": {"Select": "Escape"}})")
            << "pad:A pad:B Escape pad:Start pad:Up pad:Down pad:Left pad:Right";
        QTest::newRow("empty object: the letters") << QByteArray("{}") << "a b s t u d l r";
        QTest::newRow("malformed: the object ends on line 4")
            << QByteArray("{\n  \"buttons\": {\n    \"A\": \"x\"\n    \"B\": \"y\"\n  }\n}\n")
            << "%1:4: unterminated object";
        QTest::newRow("not an object")
            << QByteArray("[1, 2]") << "%1:1: a JSON object { ... } expected";
        QTest::newRow("unknown key name")
            << QByteArray(R"({"buttons": {"Start": "Retrun"}})")
            << "%1: field \"buttons.Start\": unknown key name 'Retrun'";
        QTest::newRow("unknown button")
            << QByteArray(R"({"buttons": {"C": "x"}})")
            << "%1: field \"buttons.C\": unknown button (A B Select Start Up Down Left Right)";
        QTest::newRow("output not a string")
            << QByteArray(R"({"output": 1})")
            << "%1: field \"output\": \"keys\" or \"gamepad\" expected";
        QTest::newRow("button not a string")
            << QByteArray(R"({"buttons": {"A": 65}})")
            << "%1: field \"buttons.A\": a text such as \"Return\" expected";
        QTest::newRow("misspelt field")
            << QByteArray(R"({"butons": {}})")
            << "%1: field \"butons\": unknown field (output, buttons, port, line)";
        QTest::newRow("odd baud rate")
            << QByteArray(R"({"line": {"baud": 12345}})")
            << "%1: field \"line.baud\": one of 110, 300, 600, 1200, 2400, 4800, 9600, 14400, "
               "19200, 38400, 56000, 57600, 115200, 128000, 256000 expected";
        QTest::newRow("parity")
            << QByteArray(R"({"line": {"parity": "sometimes"}})")
            << "%1: field \"line.parity\": one of none, odd, even, mark, space expected";
    }
    void reading()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = writeFile(dir.filePath("p.json"), text);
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

    void portAndLineRoundTrip()
    {
        QTemporaryDir dir;
        Profile profile;
        profile.mapping = ButtonMapping::defaults(PadOutput::gamepad);
        profile.output = PadOutput::gamepad;
        std::string why;
        QVERIFY(parseMapText("A=Control_L+c@12,B=none", profile.mapping, why));
        profile.port = QStringLiteral("/dev/serial/by-id/usb-Pad_1234-if00-port0");
        LineSettings line;
        line.BaudRate = br115200;
        line.DataBits = dbSeven;
        line.StopBits = sbTwoStopBits;
        line.Parity = prEven;
        profile.line = line;
        const QString path = dir.filePath("deep/er/pad.json");
        QString error;
        QVERIFY2(saveProfile(path, profile, error), qPrintable(error));
        const std::optional<Profile> again = loadProfile(path, error);
        QVERIFY2(again, qPrintable(error));
        QVERIFY(again->mapping == profile.mapping);
        QCOMPARE(again->output, PadOutput::gamepad);
        QCOMPARE(again->port, profile.port);
        QVERIFY(again->line && *again->line == line);
    }

    void anUnwritableFolderLosesNothing()
    {
        if (::geteuid() == 0)
            QSKIP("root writes into any folder");
        QTemporaryDir dir;
        const QString path = writeFile(dir.filePath("pad.json"), R"({"buttons": {"A": "x"}})");
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0500) == 0);
        Profile profile;
        QString error;
        QVERIFY(!saveProfile(path, profile, error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot save the profile ") + path),
                 qPrintable(error));
        ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(R"({"buttons": {"A": "x"}})"));
    }

    void aFileInTheWayIsAnError()
    {
        // Works as root too: a plain file where the folder should be.
        QTemporaryDir dir;
        writeFile(dir.filePath("profiles"), "not a folder");
        QString error;
        QVERIFY(!saveProfile(dir.filePath("profiles/pad.json"), Profile(), error));
        QCOMPARE(error, QStringLiteral("Cannot create the folder %1. Check that it can be written, "
                                       "or save the profile elsewhere")
                            .arg(dir.filePath("profiles")));
    }

    void commandLineOverProfile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("maps");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");
        const QByteArray platformer =
            R"({"buttons": {"A": "space", "Up": "Up"}, "port": "/dev/ttyUSB3"})";
        QTest::newRow("profile alone") << platformer << QStringList{} << ""
                                       << "space b s t Up d l r";
        QTest::newRow("map wins per button") << platformer << QStringList{"A=Return", "B=x"} << ""
                                             << "Return x s t Up d l r";
        QTest::newRow("output for the buttons neither names")
            << platformer << QStringList{"B=x"} << "gamepad"
            << "space x pad:Select pad:Start Up pad:Down pad:Left pad:Right";
        QTest::newRow("profile's gamepad, keys asked")
            << QByteArray(R"({"output": "gamepad"})") << QStringList{} << "keys"
            << "a b s t u d l r";
    }
    void commandLineOverProfile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, maps);
        QFETCH(QString, output);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        QVERIFY(QDir().mkpath(profilesFolder()));
        QCOMPARE(profilesFolder(), dir.path() + "/kestrafin/profiles");
        writeFile(profilesFolder() + "/platformer.json", file);
        QString error;
        const auto options =
            resolveMapping(MappingChoice(), QStringLiteral("platformer"), maps, output, error);
        QVERIFY2(options, qPrintable(error));
        QCOMPARE(describe(options->mapping), expected);
        QCOMPARE(options->profilePath, profilesFolder() + "/platformer.json");
        QCOMPARE(savedProfileNames(), QStringList{"platformer"});
        if (file.contains("ttyUSB3"))
            QCOMPARE(options->port, QStringLiteral("/dev/ttyUSB3"));
        qunsetenv("XDG_CONFIG_HOME");
    }
};

QTEST_GUILESS_MAIN(ProfileTest)
#include "tst_Profile.moc"
