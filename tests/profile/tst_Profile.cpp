// SPDX-License-Identifier: MIT
#include "fixtures/pad/MapText.h"
#include "pad/MapGrammar.h"
#include "profile/MappingChoice.h"
#include "profile/Profile.h"
#include "support/StrictWarnings.h"

#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes text to path and returns path, so a caller can write and name the file in one expression;
// qFatal ends the whole test run, not just one row, when the file cannot be written.
QString writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // Comparing the byte count with the size also catches a short write, not just a failed open.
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
        QTest::newRow("empty file")
            << QByteArray() << "%1: the profile is empty; a JSON object { ... } expected";
        QTest::newRow("only white space")
            << QByteArray(" \n\t\n") << "%1: the profile is empty; a JSON object { ... } expected";
        // The explicit length 15 keeps the embedded NUL and the bytes after it; built from the
        // pointer alone, the array would stop at the NUL.
        QTest::newRow("binary: a NUL") << QByteArray("{\"buttons\"\0: {}}", 15)
                                       << "%1: holds binary data, not the JSON text of a profile";
        // The literal is split after \x7f because the next character, E, is a hex digit and would
        // otherwise be swallowed into the same escape.
        QTest::newRow("binary: not UTF-8")
            << QByteArray("\x7f"
                          "ELF\x02\x01\x01\xff\xfe")
            << "%1: holds binary data, not the JSON text of a profile";
        // A control character in an echoed value is shown as a \x escape, so the message stays one
        // printable line.
        QTest::newRow("a control character in a key name is shown escaped")
            << QByteArray(R"({"buttons": {"A": "Ret\u001burn"}})")
            << "%1: field \"buttons.A\": unknown key name 'Ret\\x1burn'";
        // The value is kept whole past its NUL: both x and y appear around the \x00 escape.
        QTest::newRow("a NUL in a value does not cut the message")
            << QByteArray(R"({"buttons": {"A": "x\u0000y"}})")
            << "%1: field \"buttons.A\": unknown key name 'x\\x00y'";
        QTest::newRow("a new line in a field name")
            << QByteArray(R"({"buttons": {"A\nB": "x"}})")
            << "%1: field \"buttons.A\\nB\": unknown button (A B Select Start Up Down Left "
               "Right)";
        // A baud rate outside the listed set is refused, and the message lists every accepted
        // rate.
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
        // Rows whose expected text holds %1 must fail to load; the real temporary path is put in
        // for %1 before comparing.
        if (expected.contains(QLatin1String("%1"))) {
            QVERIFY(!profile);
            QCOMPARE(error, expected.arg(path));
        } else {
            // QVERIFY2 prints the loader's own error if a row meant to load fails.
            QVERIFY2(profile, qPrintable(error));
            QCOMPARE(describe(profile->mapping), expected);
        }
    }

    // Later versions may add fields: this one says which it ignores and reads the rest.
    void anUnknownFieldIsAWarning_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("warning"); // %1 for the path
        QTest::addColumn<QString>("expected");
        // The misspelt field is skipped with a warning, and the correct buttons field that follows
        // is still applied, so A becomes x.
        QTest::newRow("misspelt field")
            << QByteArray(R"({"butons": {}, "buttons": {"A": "x"}})")
            << "%1: field \"butons\": unknown field, ignored (output, "
               "buttons, layers, holdMs, pointer, port, line, match, ignore)"
            << "x b s t u d l r";
        QTest::newRow("a field of the line")
            << QByteArray(R"({"line": {"baud": 9600, "rts": "on"}})")
            << "%1: field \"line.rts\": unknown field, ignored (baud, dataBits, stopBits, "
               "parity, flowControl)"
            << "a b s t u d l r";
        QTest::newRow("its name shown escaped")
            << QByteArray(R"({"x\u0007y": 1})")
            << "%1: field \"x\\x07y\": unknown field, ignored (output, buttons, layers, holdMs, "
               "pointer, port, line, match, ignore)"
            << "a b s t u d l r";
    }
    void anUnknownFieldIsAWarning()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, warning);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = writeFile(dir.filePath("p.json"), text);
        // The exact warning with the path put in is registered before loading; QtTest also fails
        // the test if that message is never emitted.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning.arg(path)));
        QString error;
        const std::optional<Profile> profile = loadProfile(path, error);
        QVERIFY2(profile, qPrintable(error));
        QCOMPARE(describe(profile->mapping), expected);
    }

    // Only a regular file of at most 1 MiB is read, and never with a wait.
    void onlyARegularFileIsRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected"); // %1 for the path
        // QFile::link makes a symbolic link, and the expected message names a character device, so
        // the loader judges the file the link leads to.
        QTest::newRow("a link to /dev/zero") << "zero"
                                             << "%1: is a character device, not a profile file";
        QTest::newRow("a link to /dev/urandom") << "urandom"
                                                << "%1: is a character device, not a profile file";
        // Opening a FIFO that has no writer for reading blocks under POSIX, so this row finishing
        // with an error shows the loader refuses it without waiting.
        QTest::newRow("a FIFO with no writer") << "fifo"
                                               << "%1: is a FIFO, not a profile file";
        QTest::newRow("a folder") << "folder"
                                  << "%1: is a folder, not a profile file";
        QTest::newRow("larger than 1 MiB") << "large"
                                           << "%1: is larger than 1 MiB, too large for a profile";
        QTest::newRow("1 MiB exactly is read") << "limit"
                                               << "";
    }
    void onlyARegularFileIsRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.json");
        if (kind == "zero" || kind == "urandom")
            QVERIFY(QFile::link("/dev/" + kind, path));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        else {
            // Valid JSON padded with spaces, so that only the size can refuse it.
            QByteArray text = "{}";
            // "{}" is 2 bytes, so the limit row pads with 1048574 spaces to exactly 1048576 bytes
            // (1 MiB), and the large row adds 1 more for 1048577.
            text += QByteArray(1024 * 1024 - 2 + (kind == "large" ? 1 : 0), ' ');
            writeFile(path, text);
        }
        QString error;
        const std::optional<Profile> profile = loadProfile(path, error);
        // An empty expected marks the one row whose file must load.
        if (expected.isEmpty()) {
            QVERIFY2(profile, qPrintable(error));
        } else {
            QVERIFY(!profile);
            QCOMPARE(error, expected.arg(path));
        }
    }

    // With XDG_CONFIG_HOME pointed at an empty temporary folder, a missing profiles folder yields
    // no names and no problem, while a plain file standing where the folder should be yields no
    // names and the system's "Not a directory" text.
    void anUnreadableFolderIsSaid()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QString problem;
        QCOMPARE(savedProfileNames(&problem), QStringList());
        QCOMPARE(problem, QString()); // no folder yet: nothing to say
        // Only the parent folder is made, so writeFile can put a plain file at the profilesFolder
        // path itself.
        QVERIFY(QDir().mkpath(config.path() + "/kestrafin"));
        writeFile(profilesFolder(), "in the way");
        QCOMPARE(savedProfileNames(&problem), QStringList());
        QCOMPARE(problem,
                 "Cannot read the profiles folder " + profilesFolder() + ": Not a directory");
        // The variable is cleared so later tests do not resolve profiles inside this temporary
        // folder.
        qunsetenv("XDG_CONFIG_HOME");
    }

    void portAndLineRoundTrip()
    {
        QTemporaryDir dir;
        Profile profile;
        // The mapping starts from the gamepad defaults, and parseMapText then changes only A and
        // B.
        profile.mapping = ButtonMapping::defaults(PadOutput::gamepad);
        profile.output = PadOutput::gamepad;
        std::string why;
        // A gets a key combination with turbo 12, and B gets none.
        QVERIFY(parseMapText("A=Control_L+c@12,B=none", profile.mapping, why));
        profile.port = QStringLiteral("/dev/serial/by-id/usb-Pad_1234-if00-port0");
        LineSettings line;
        // All four line fields are set, so the round trip checks each of them.
        line.BaudRate = br115200;
        line.DataBits = dbSeven;
        line.StopBits = sbTwoStopBits;
        line.Parity = prEven;
        profile.line = line;
        // Neither deep nor er exists yet, so saveProfile has to create both folders before
        // writing.
        const QString path = dir.filePath("deep/er/pad.json");
        QString error;
        QVERIFY2(saveProfile(path, profile, error), qPrintable(error));
        const std::optional<Profile> again = loadProfile(path, error);
        QVERIFY2(again, qPrintable(error));
        QVERIFY(again->mapping == profile.mapping);
        QCOMPARE(again->output, PadOutput::gamepad);
        QCOMPARE(again->port, profile.port);
        // line is optional; it must come back present as well as equal.
        QVERIFY(again->line && *again->line == line);
    }

    // With the folder made read-only, the save must fail with the expected message, and the file
    // already there must keep its exact bytes.
    void anUnwritableFolderLosesNothing()
    {
        // Root is not held back by permission bits, so the save would succeed and the check would
        // mean nothing.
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
        // The profiles path is a plain file, so the folder for pad.json cannot be created, and the
        // message names that folder rather than the file.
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
        // Map words win only for the buttons they name: A and B come from the command line, while
        // Up still comes from the profile.
        QTest::newRow("map wins per button") << platformer << QStringList{"A=Return", "B=x"} << ""
                                             << "Return x s t Up d l r";
        // The output argument fills only the buttons that neither the profile nor the maps name;
        // A, B and Up keep their words.
        QTest::newRow("output for the buttons neither names")
            << platformer << QStringList{"B=x"} << "gamepad"
            << "space x pad:Select pad:Start Up pad:Down pad:Left pad:Right";
        // The output argument overrides the profile's own output, so keys replaces the profile's
        // gamepad.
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
        // The profiles folder is derived from XDG_CONFIG_HOME as kestrafin/profiles beneath it.
        QCOMPARE(profilesFolder(), dir.path() + "/kestrafin/profiles");
        writeFile(profilesFolder() + "/platformer.json", file);
        QString error;
        // The profile is named by its base name alone, and resolveMapping finds platformer.json in
        // the profiles folder.
        const auto options =
            resolveMapping(MappingChoice(), QStringLiteral("platformer"), maps, output, error);
        QVERIFY2(options, qPrintable(error));
        QCOMPARE(describe(options->mapping), expected);
        QCOMPARE(options->profilePath, profilesFolder() + "/platformer.json");
        QCOMPARE(savedProfileNames(), QStringList{"platformer"});
        // Only the rows whose file sets a port check that it reaches the options.
        if (file.contains("ttyUSB3"))
            QCOMPARE(options->port, QStringLiteral("/dev/ttyUSB3"));
        qunsetenv("XDG_CONFIG_HOME");
    }
};

QTEST_GUILESS_MAIN(ProfileTest)
#include "tst_Profile.moc"
