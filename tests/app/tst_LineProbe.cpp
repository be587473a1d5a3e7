// SPDX-License-Identifier: MIT
// kestrafin --probe as a user runs it: the real binary, no display, a pseudo-terminal for
// the line, fed by the test while the check reads.
#include "support/Pty.h"
#include "support/StrictWarnings.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Runs the built program in probe mode as a child process, with a pseudo-terminal for the line. It
// then matches the whole of its standard output and standard error against patterns, and checks
// its exit status and exit code.
class LineProbeTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    // Each row's arguments may hold %pty and %profile, which probe() swaps for the
    // pseudo-terminal's path and the written profile file. The out pattern may hold %pty too,
    // swapped for the escaped path. The err patterns use none. Every pattern is anchored with ^
    // and $ (or ends in a greedy tail), so an extra or missing line fails the row.
    void probe_data()
    {
        QTest::addColumn<QStringList>("arguments"); // %pty: the line's device end
        QTest::addColumn<QByteArray>("profile");    // a profile file's text; empty: none
        QTest::addColumn<QByteArray>("feed");       // sent every few milliseconds
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // a pattern, over all of standard output
        QTest::addColumn<QString>("err");

        // The rows that name the port directly; one second keeps each run short.
        const QStringList onPty{"--probe", "--port", "%pty", "--seconds", "1"};
        // A regex only after probe() has put the escaped device path in place of %pty.
        const QString port = QStringLiteral("^port: %pty, 9600 baud 8N1\\n");
        const QString noCounters = QStringLiteral("line errors: not reported by this driver\\n");
        // Silence times depend on scheduling, so these lines are checked for their shape only:
        // seconds with exactly three decimals.
        const QString silences = QStringLiteral("longest silence: \\d+\\.\\d{3} s\\n"
                                                "silence after opening: \\d+\\.\\d{3} s \\(not "
                                                "counted as the longest\\)\\n");

        // With nothing fed, the whole one-second check is the silence after opening, so that line
        // reads 1.xxx s. The longest silence is none, and the exit code is 1.
        QTest::newRow("silence")
            << onPty << QByteArray() << QByteArray() << 1
            << port +
                   "samples per second: 0\\.0\\ndistinct values: none\\nlongest silence: "
                   "none\\nsilence after opening: 1\\.\\d{3} s \\(not counted as the "
                   "longest\\)\\n" +
                   noCounters +
                   "verdict: nothing arrived in 1 s: check the cable, the port, and that the "
                   "firmware writes to the serial port\\n$"
            << "^$";
        // The rate is captured as group 1 and referred back to as \1. The verdict must therefore
        // quote the same rate the rate line printed, whatever it was.
        QTest::newRow("a pad streaming")
            << onPty << QByteArray() << QByteArray("\xff\xfe\xff") << 0
            << port + "samples per second: (\\d+)\\ndistinct values: fe ff\\n" + silences +
                   noCounters + "verdict: pad bytes at \\1 samples/s\\n$"
            << "^$";
        // Printed with Serial.println: the \r survives because the line is raw, as
        // Conectar makes it, whatever state the tty was left in.
        QTest::newRow("text")
            << onPty << QByteArray() << QByteArray("255\r\n") << 1
            << port + "samples per second: \\d+\\ndistinct values: 0a 0d 32 35\\n" + silences +
                   noCounters +
                   "verdict: the device sends text \\(digits, letters, line ends\\): write the "
                   "pad state as one byte, e\\.g\\. Serial\\.write\\(state\\), not "
                   "Serial\\.print\\n$"
            << "^$";
        // Three zero bytes give the single distinct value 00 and the verdict asking to invert the
        // byte; exit code 1.
        QTest::newRow("all zero")
            << onPty << QByteArray() << QByteArray(3, '\0') << 1
            << port + "samples per second: \\d+\\ndistinct values: 00\\n" + silences + noCounters +
                   "verdict: all buttons read as pressed: the pad may be active-high or "
                   "unplugged from the board; invert the byte or check the data wire\\n$"
            << "^$";

        // A profile naming the pad's port at 19200 baud; probe() writes it with %pty already
        // replaced.
        const QByteArray atFast =
            R"({"port": "%pty", "line": {"baud": 19200, "dataBits": 8, "stopBits": "1",
                "parity": "none", "flowControl": "none"}, "buttons": {"A": "x"}})";
        // The port line must show the profile's baud rate. (?s) lets .* run across line ends to
        // reach the pad-bytes verdict.
        QTest::newRow("a profile's port and line")
            << QStringList{"--probe", "--profile", "%profile", "--seconds", "1"} << atFast
            << QByteArray("\xff") << 0 << "^port: %pty, 19200 baud 8N1\\n(?s).*pad bytes"
            << "^$";
        // Same line settings, but the profile's port cannot be opened, so the row passes only if
        // --port is the one used.
        QByteArray elsewhere = atFast;
        elsewhere.replace("%pty", "/nonexistent/tty");
        QTest::newRow("--port wins over the profile")
            << QStringList{"--probe", "--profile", "%profile", "--port", "%pty", "--seconds", "1"}
            << elsewhere << QByteArray("\xff") << 0
            << "^port: %pty, 19200 baud 8N1\\n(?s).*pad bytes"
            << "^$";

        // The open fails at once, so nothing goes to standard output. Standard error holds the
        // open error and then the hint line, each prefixed with the program name.
        QTest::newRow("a port that cannot be opened")
            << QStringList{"--probe", "--port", "/nonexistent/tty"} << QByteArray() << QByteArray()
            << 1 << "^$"
            << "^kestrafin: Unable to open com port \\(win error code: 2\\)\\n"
               "kestrafin: /nonexistent/tty: no such device; check the name[^\\n]*\\n$";
    }

    void probe()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, profile);
        QFETCH(QByteArray, feed);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);

        // The pseudo-terminal lives for the whole test; the row stops here if it could not be
        // made.
        Pty pty;
        QVERIFY(pty.ok());
        // A careless earlier program's state: the check must make the line raw itself.
        pty.makeHostile();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString profilePath = dir.filePath(QStringLiteral("pad.json"));
        // Only rows with a profile write the file; replace() edits the fetched copy in place
        // before it is written.
        if (!profile.isEmpty()) {
            QFile file(profilePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(profile.replace("%pty", pty.path().toUtf8()));
        }
        // The loop edits the fetched list in place, by reference; each argument gets both
        // placeholders replaced.
        for (QString& argument : arguments)
            argument.replace(QStringLiteral("%pty"), pty.path())
                .replace(QStringLiteral("%profile"), profilePath);
        // The path goes into the pattern escaped, so any regex characters in it match literally.
        out.replace(QStringLiteral("%pty"), QRegularExpression::escape(pty.path()));

        // DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are all removed, so the child runs as from
        // a terminal with no display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess program;
        program.setProcessEnvironment(env);
        // Bytes sent before the check opens the line are dropped as it opens, as a real
        // port never hands them over: the feed runs for the whole check.
        QTimer feeder;
        // The lambda captures by reference; feeder, pty and feed all outlive it within this
        // function.
        connect(&feeder, &QTimer::timeout, this, [&] { pty.send(feed.toStdString()); });
        // Every 3 ms while the program runs, so bytes keep arriving after the line opens.
        if (!feed.isEmpty())
            feeder.start(3);
        // KESTRAFIN_BINARY is given at build time as the path of the program under test.
        program.start(QStringLiteral(KESTRAFIN_BINARY), arguments);
        QVERIFY(program.waitForStarted());
        // QTRY keeps the event loop turning, which lets the feeder fire, for up to 30 s until the
        // child exits.
        QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 30000);
        feeder.stop();
        const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
        // Checked first, so a crash is reported as such rather than as an output mismatch.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // On a mismatch the captured output is printed as the failure message.
        QVERIFY2(QRegularExpression(out).match(stdOut).hasMatch(), qPrintable(stdOut));
        QVERIFY2(QRegularExpression(err).match(stdErr).hasMatch(), qPrintable(stdErr));
        QCOMPARE(program.exitCode(), exitCode);
    }
};

QTEST_MAIN(LineProbeTest)
#include "tst_LineProbe.moc"
