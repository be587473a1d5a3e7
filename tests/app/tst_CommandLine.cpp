// SPDX-License-Identifier: MIT
// The command line as a user meets it: the real binary, with and without a display.
#include "app/CommandLine.h"
#include "serial/PortName.h"
#include "support/StrictWarnings.h"

#include <QProcess>
#include <QtTest>
#include <optional>
#include <vector>

namespace {

// A display number with no server behind it on this machine.
QString unreachableDisplay()
{
    // Counts up from 90 until no X socket file exists for that number, and returns it as ":N"; the
    // loop ends only when it finds one.
    for (int n = 90;; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return QStringLiteral(":%1").arg(n);
    }
}

// Marks a row whose child runs with DISPLAY unset.
const char* const kNoDisplay = "-";

// The options as main reads them from the words after the program's name.
std::optional<CommandLineOptions> parse(QByteArrayList arguments, CommandLineExit& end)
{
    // argv[0] is the program name, as main receives it; the arguments are taken by value, so the
    // data() pointers stored below stay valid until parseCommandLine returns.
    arguments.prepend("kestrafin");
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    // A null entry ends argv as it does for main; the count passed excludes it but includes the
    // name.
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(arguments.size()), argv.data(), end);
}

} // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    // Each row runs the real binary. A "?" in arguments or display becomes the unreachable
    // display, and %1 in err becomes that display too.
    void theBinary_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("display"); // "-": DISPLAY unset, "?": one nobody serves
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // patterns; stdout must match all of it
        QTest::addColumn<QString>("err");

        // The hint that ends usage errors; the map, output and profile refusals below end after
        // one line without it. Refusals exit 2, display failures 1, help and version 0.
        const QString tryHelp = QStringLiteral("\\nTry 'kestrafin --help'\\.\\n$");
        // The same refusal with DISPLAY unset and with a dead display shows the parse is checked
        // before any display is looked for.
        QTest::newRow("unknown option, no display")
            << QStringList{"--bogus"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: Unknown option 'bogus'\\." + tryHelp;
        QTest::newRow("unknown option, unreachable display")
            << QStringList{"--bogus"} << "?" << 2 << "^$"
            << "^kestrafin: Unknown option 'bogus'\\." + tryHelp;
        QTest::newRow("unknown single-dash option")
            << QStringList{"-x"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: Unknown option 'x'\\." + tryHelp;
        QTest::newRow("port without its name")
            << QStringList{"--port"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: Missing value after '--port'\\." + tryHelp;
        // An empty value refused even though a display is set.
        QTest::newRow("empty port")
            << QStringList{"--port", ""} << "?" << 2 << "^$"
            << "^kestrafin: the port name given to --port is empty" + tryHelp;
        // An empty --port= is refused even when a later good port follows, though otherwise the
        // last port counts.
        QTest::newRow("empty port before a good one")
            << QStringList{"--port=", "--port", "/dev/ttyUSB0"} << "?" << 2 << "^$"
            << "^kestrafin: the port name given to --port is empty" + tryHelp;
        QTest::newRow("stray argument")
            << QStringList{"/dev/ttyUSB0"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: unexpected argument '/dev/ttyUSB0'" + tryHelp;

        // One line naming the bad word, before any display is looked for.
        QTest::newRow("unknown key in a map")
            << QStringList{"--map", "A=Return,Start=Retrun"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: --map: unknown key name 'Retrun' in 'Start=Retrun'\\n$";
        // The message lists both the long button names and their one-letter forms.
        QTest::newRow("unknown button in a map")
            << QStringList{"--map=X=Up"} << "?" << 2 << "^$"
            << "^kestrafin: --map: unknown button 'X' \\(A B Select Start Up Down Left Right, "
               "or A B S T U D L R\\)\\n$";
        QTest::newRow("wrong output")
            << QStringList{"--output", "joystick"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: --output takes keys or gamepad, not "
               "'joystick'\\n$";
        QTest::newRow("empty profile name")
            << QStringList{"--profile", ""} << "?" << 2 << "^$"
            << "^kestrafin: the profile name given to --profile is empty" + tryHelp;
        // Each profile error names what the path is: a character device, a folder, or a file that
        // cannot be read, with the system's reason.
        QTest::newRow("a device for a profile")
            << QStringList{"--profile", "/dev/zero"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: /dev/zero: is a character device, not a profile file\\n$";
        QTest::newRow("a folder for a profile")
            << QStringList{"--profile", "/tmp/"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: /tmp/: is a folder, not a profile file\\n$";
        QTest::newRow("missing profile")
            << QStringList{"--profile", "/nonexistent/pad.json"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: /nonexistent/pad.json: cannot read the profile: No such file or "
               "directory\\n$";

        // The line check opens no window: what only the window uses is refused.
        QTest::newRow("--probe with --connect")
            << QStringList{"--probe", "--connect"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: --probe opens no window, so --connect has no use there" + tryHelp;
        // The order of words does not matter: --map before --probe is refused the same way.
        QTest::newRow("--probe with --map")
            << QStringList{"--map", "A=x", "--probe"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: --probe opens no window, so --map has no use there" + tryHelp;
        QTest::newRow("--probe with --output")
            << QStringList{"--probe", "--output=gamepad"} << "?" << 2 << "^$"
            << "^kestrafin: --probe opens no window, so --output has no use there" + tryHelp;
        QTest::newRow("--probe with --hidden")
            << QStringList{"--probe", "--hidden"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: --probe opens no window, so --hidden has no use there" + tryHelp;
        // --seconds alone is refused; it needs --probe.
        QTest::newRow("--seconds without --probe")
            << QStringList{"--seconds", "2"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: --seconds goes with --probe" + tryHelp;
        // The range is above 0 up to 3600, so both a word and 0 are refused with the value quoted.
        QTest::newRow("--seconds not a number")
            << QStringList{"--probe", "--seconds", "three"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: --seconds takes a number of seconds above 0 and up to 3600, not "
               "'three'" +
                   tryHelp;
        QTest::newRow("--seconds zero")
            << QStringList{"--probe", "--seconds=0"} << kNoDisplay << 2 << "^$"
            << "^kestrafin: --seconds takes a number of seconds above 0 and up to 3600, not "
               "'0'" +
                   tryHelp;

        // (?s) lets . cross lines; the lookahead demands no --platform anywhere, since Qt's own
        // options appear only under --help-all, and the port's help must say the last one counts.
        QTest::newRow("help") << QStringList{"--help"} << kNoDisplay << 0
                              << "^Usage: \\S*kestrafin \\[options\\]\\n(?s)(?!.*--platform)"
                                 ".*-p, --port <name>.*the\\s+last\\s+one\\s+counts"
                              << "^$";
        // -h with a dead display still prints help and exits 0, so help needs no display.
        QTest::newRow("help, short") << QStringList{"-h"} << "?" << 0 << "-p, --port <name>"
                                     << "^$";
        QTest::newRow("help-all lists Qt's options")
            << QStringList{"--help-all"} << kNoDisplay << 0
            << "(?s)-p, --port <name>.*--platform <platformName\\[:options\\]>.*"
               "--display <display name>.*--style <style>"
            << "^$";
        // The version is three dot-separated numbers on one line.
        QTest::newRow("version") << QStringList{"--version"} << kNoDisplay << 0
                                 << "^kestrafin \\d+\\.\\d+\\.\\d+\\n$"
                                 << "^$";

        // %1 is filled with the unreachable display in theBinary.
        const QString oneLine = QStringLiteral("^kestrafin: cannot open X display \"%1\"; start "
                                               "it from a desktop session\\n$");
        QTest::newRow("unreachable display")
            << QStringList{"--port", "/dev/ttyUSB0"} << "?" << 1 << "^$" << oneLine;
        // The display can come from Qt's -display option instead of DISPLAY; the "?" there is also
        // replaced.
        QTest::newRow("unreachable display by Qt's option")
            << QStringList{"-display", "?"} << kNoDisplay << 1 << "^$" << oneLine;
        // No arguments and no DISPLAY: the message says DISPLAY is not set instead of naming a
        // display.
        QTest::newRow("no display at all")
            << QStringList{} << kNoDisplay << 1 << "^$"
            << "^kestrafin: no X display \\(DISPLAY is not set\\); start it from a desktop "
               "session\\n$";
    }

    // All three display variables are removed so the host session cannot change the outcome;
    // DISPLAY comes back only for rows marked "?".
    void theBinary()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, display);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);

        // Found afresh for each row, so a display started since the last row is not used.
        const QString nobody = unreachableDisplay();
        for (QString& argument : arguments)
            argument.replace(QStringLiteral("?"), nobody);
        err.replace(QStringLiteral("%1"), nobody);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        if (display == QLatin1String("?"))
            env.insert(QStringLiteral("DISPLAY"), nobody);
        QProcess program;
        program.setProcessEnvironment(env);
        // KESTRAFIN_BINARY supplies the path of the built program.
        program.start(QStringLiteral(KESTRAFIN_BINARY), arguments);
        // Fails rather than hanging if the binary is still running after 30 seconds.
        QVERIFY(program.waitForFinished(30000));
        const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
        // A crash or an abort (Qt's X11 platform without its display) is no exit code.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        // The out pattern need only match somewhere in stdout unless it is anchored; on failure
        // the actual text is printed.
        QVERIFY2(QRegularExpression(out).match(stdOut).hasMatch(), qPrintable(stdOut));
        QVERIFY2(QRegularExpression(err).match(stdErr).hasMatch(), qPrintable(stdErr));
    }

    // What a good command line gives the program.
    void options_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        // Compared as bytes through portNameToBytes so a name that is not valid UTF-8 can be
        // checked exactly.
        QTest::addColumn<QByteArray>("port"); // as bytes
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");

        QTest::newRow("nothing") << QByteArrayList{} << QByteArray() << QString() << QString();
        // The later -p wins over the earlier --port.
        QTest::newRow("the last port counts")
            << QByteArrayList{"--port", "/dev/ttyUSB0", "-p", "/dev/ttyACM1"}
            << QByteArray("/dev/ttyACM1") << QString() << QString();
        // Bytes that are no valid UTF-8 come back unchanged.
        QTest::newRow("a port that is not UTF-8")
            << QByteArrayList{"--port=/dev/pad\xFF\xE9"} << QByteArray("/dev/pad\xFF\xE9")
            << QString() << QString();
        // Qt's single-dash options are accepted among the program's own; platform and display are
        // kept, and --port is still read.
        QTest::newRow("Qt's own options pass")
            << QByteArrayList{"-platform", "offscreen", "-style", "fusion",  "--port",
                              "COM3",      "-display",  ":5",     "-reverse"}
            << QByteArray("COM3") << "offscreen"
            << ":5";
    }

    void options()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArray, port);
        QFETCH(QString, platform);
        QFETCH(QString, display);
        CommandLineExit end;
        const std::optional<CommandLineOptions> options = parse(arguments, end);
        QVERIFY2(options, qPrintable(end.err));
        QCOMPARE(portNameToBytes(options->port), port);
        QCOMPARE(options->platform, platform);
        QCOMPARE(options->display, display);
    }

    // --hidden sets tray as well, with or without --tray.
    void trayOptions_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("neither") << QByteArrayList{} << false << false;
        QTest::newRow("--tray") << QByteArrayList{"--tray"} << true << false;
        QTest::newRow("--hidden implies --tray") << QByteArrayList{"--hidden"} << true << true;
        QTest::newRow("both") << QByteArrayList{"--hidden", "--tray"} << true << true;
    }
    void trayOptions()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(bool, tray);
        QFETCH(bool, hidden);
        CommandLineExit end;
        const std::optional<CommandLineOptions> options = parse(arguments, end);
        QVERIFY2(options, qPrintable(end.err));
        QCOMPARE(options->tray, tray);
        QCOMPARE(options->hidden, hidden);
    }

    // A refused command line is handed back to main, which prints it and exits: the
    // parse itself ends nothing, so this process goes on to check what it returned.
    void refusalsComeBack_data()
    {
        // Parsed in this process: each refusal returns the exact text main would print.
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QString>("err");

        QTest::newRow("unknown option")
            << QByteArrayList{"--bogus"}
            << "kestrafin: Unknown option 'bogus'.\nTry 'kestrafin --help'.\n";
        // The --keys value must be auto, x11 or uinput.
        QTest::newRow("wrong --keys") << QByteArrayList{"--keys", "x12"}
                                      << "kestrafin: --keys takes auto, x11 or uinput, not "
                                         "'x12'\nTry 'kestrafin --help'.\n";
        // A map error is one line with no hint after it.
        QTest::newRow("bad map")
            << QByteArrayList{"--map", "Start=Retrun"}
            << "kestrafin: --map: unknown key name 'Retrun' in 'Start=Retrun'\n";
    }

    // Status 2 with nothing for stdout and the whole message for stderr.
    void refusalsComeBack()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QString, err);
        CommandLineExit end;
        QVERIFY(!parse(arguments, end));
        QCOMPARE(end.status, 2);
        QCOMPARE(end.out, QString());
        QCOMPARE(end.err, err);
    }
};

QTEST_MAIN(CommandLineTest)
#include "tst_CommandLine.moc"
