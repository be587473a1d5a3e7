// SPDX-License-Identifier: MIT
#include "fixtures/serial/FakeSerialDevice.h"
#include "fixtures/serial/PortReceiver.h"
#include "serial/DeviceQuery.h"
#include "serial/EComPort.h"
#include "serial/PortName.h"
#include "serial/TComPort.h"
#include "setup/DeviceHints.h"
#include "setup/PortMessages.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// Makes both types storable in QVariant, which is how QTest data columns and QSignalSpy arguments
// hold values.
Q_DECLARE_METATYPE(LineSettings)
Q_DECLARE_METATYPE(TBaudRate)

namespace {

// Falls back to a default PortHolder when findPortHolder finds nobody, so callers can read
// .program and .pid directly. QTRY_COMPARE can then poll until the right program shows up.
PortHolder holderOf(const QString& path)
{
    return findPortHolder(path).value_or(PortHolder{});
}

// Suffix that follows the path whenever the port is held but no holder can be named. Both the
// terminal line and the carried hint end this way.
const QString heldByAnotherProgram =
    QStringLiteral(" is in use by another program (a serial monitor, ModemManager, another copy of "
                   "Kestrafin); close it and connect again");

} // namespace

class PortMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each test starts under the same warning check. That is
    // why every warning a test expects is announced with QTest::ignoreMessage before the call that
    // prints it.
    void init() { failOnUnexpectedWarnings(); }

    // Both ports name the same pseudo-terminal; the first one to connect keeps the second out
    // until it disconnects.
    void theOpenPortIsExclusive()
    {
        Pty pty;
        TComPort first, second;
        // Attached before any SetConnected, so the refused connect below also prints its line on
        // the terminal.
        new PortMessages(first);
        new PortMessages(second);
        first.SetPort(pty.path());
        second.SetPort(pty.path());
        first.SetConnected(true);
        // This process is the holder, and a program never names itself as one.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(pty.path() + heldByAnotherProgram));
        // errorOf runs the call and yields the thrown message. The number in it is the errno
        // value, here EWOULDBLOCK (11 on Linux, as the refusalsOnOpening rows show).
        QCOMPARE(errorOf([&] { second.SetConnected(true); }),
                 QStringLiteral("Unable to open com port (win error code: %1)").arg(EWOULDBLOCK));
        QVERIFY(!second.Connected());
        // Releasing the first port is what lets the second connect, showing the refusal came from
        // the hold and not from the device.
        first.SetConnected(false);
        second.SetConnected(true);
        QVERIFY(second.Connected());
    }

    // An exclusive flock taken through an unrelated descriptor is enough to refuse the port, with
    // the same EWOULDBLOCK code as a second TComPort.
    void aPortLockedByAnotherProgramFails()
    {
        Pty pty;
        // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
        const int other = ::open(pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        TComPort port;
        new PortMessages(port);
        port.SetPort(pty.path());
        QTest::ignoreMessage(QtWarningMsg, qPrintable(pty.path() + heldByAnotherProgram));
        QCOMPARE(errorOf([&] { port.SetConnected(true); }),
                 QStringLiteral("Unable to open com port (win error code: %1)").arg(EWOULDBLOCK));
        ::close(other);
        // Closing the descriptor drops its flock, so the same port object now connects.
        port.SetConnected(true);
        QVERIFY(port.Connected());
    }

    // Error code 2 is ENOENT. The warning pattern is anchored only at the start, because more text
    // may follow "check the name".
    void aMissingDeviceFails()
    {
        TComPort port;
        new PortMessages(port);
        port.SetPort(QStringLiteral("/dev/kestrafin-no-such-port"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "^/dev/kestrafin-no-such-port: no such device; check the name")));
        QCOMPARE(errorOf([&] { port.SetConnected(true); }),
                 QStringLiteral("Unable to open com port (win error code: 2)"));
        QVERIFY(!port.Connected());
    }

    // Whatever the path names instead of a serial device, the error carries what it is
    // and what to do, and the terminal gets the same line.
    void aPathThatIsNoSerialDeviceIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("hint"); // %1 stands for the path
        // The tail shared by most hints; it starts with "; " so it can follow a sentence directly.
        const QString choose =
            QStringLiteral("; give the pad's serial port instead (a /dev/ttyUSB*, /dev/ttyACM* or "
                           "/dev/serial/by-id/ name)");
        // The loop hint already ends with ", or", so choose.mid(1) drops the leading ';' and gives
        // "…(ls -l), or give the pad's serial port…".
        QTest::newRow("symbolic link loop")
            << "loop" << ELOOP
            << "%1: the symbolic links lead round in a loop and never reach a device; check "
               "where they point (ls -l), or" +
                   choose.mid(1);
        // An absolute kind is used as the path itself; /dev/zero opens, but it is no terminal,
        // hence ENOTTY.
        QTest::newRow("a device that is no terminal")
            << "/dev/zero" << ENOTTY
            << "%1 is a device but no terminal, so not a serial port" + choose;
        QTest::newRow("named pipe")
            << "fifo" << ENOTTY << "%1 is a named pipe (FIFO), not a serial device" + choose;
        QTest::newRow("plain file")
            << "file" << ENOTTY << "%1 is a plain file, not a serial device" + choose;
        QTest::newRow("folder") << "folder" << EISDIR
                                << "%1 is a folder, not a serial device" + choose;
        // Because kind starts with "file", the plain file "file" is created. The lookup of
        // "file/ttyUSB0" then meets a non-folder part and fails with ENOTDIR.
        QTest::newRow("a file where a folder should be")
            << "file/ttyUSB0" << ENOTDIR
            << "%1: a part of the path before the device's name is not a folder; check the name";
        // "/" plus 5000 'a' is 5001 bytes: longer than Linux's 4096-byte path limit, and its one
        // part longer than the 255-byte name limit.
        QTest::newRow("over-long path")
            << "long" << ENAMETOOLONG
            << "the port name is too long for the system (5001 bytes, or a part of it longer than "
               "255); check the name";
    }

    void aPathThatIsNoSerialDeviceIsNamed()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QFETCH(QString, hint);
        QTemporaryDir dir;
        // Relative kinds are placed inside the temporary folder, so nothing outside it is created.
        QString path = kind.startsWith('/') ? kind : dir.filePath(kind);
        if (kind == "loop") {
            // The two links point at each other, loop → loop2 → loop, so resolving either never
            // ends.
            QVERIFY(QFile::link(dir.filePath("loop2"), path));
            QVERIFY(QFile::link(path, dir.filePath("loop2")));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        } else if (kind.startsWith("file")) {
            QFile file(dir.filePath("file"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == "long") {
            // The long path is only named, never created, since the system refuses it by length
            // alone.
            path = "/" + QString(5000, 'a');
        }
        // Only hints containing %1 get the path. The long-path hint has none, so its 5001
        // characters are not repeated in the expected text.
        if (hint.contains("%1"))
            hint = hint.arg(path);

        TComPort port;
        new PortMessages(port);
        port.SetPort(path);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(hint));
        // The hint is taken from the exception on its way out and rethrown, so errorOf still sees
        // the failure. The carried hint must equal the terminal line.
        QString carried;
        QCOMPARE(errorOf([&] {
                     try {
                         port.SetConnected(true);
                     } catch (const EComPort& e) {
                         carried = hintFor(e);
                         throw;
                     }
                 }),
                 QStringLiteral("Unable to open com port (win error code: %1)").arg(error));
        QCOMPARE(carried, hint);
        QVERIFY(!port.Connected());
    }

    // Byte 0xFF never occurs in valid UTF-8, so this name only survives if the port keeps the path
    // as raw bytes.
    void aPathThatIsNotUtf8Opens()
    {
        Pty pty;
        QTemporaryDir dir;
        // The folder is encoded to local bytes first and the raw 0xFF byte appended, giving a name
        // no QString round trip can rebuild.
        const QByteArray link = QFile::encodeName(dir.path()) + "/pad\xFF";
        TComPort port;
        new PortMessages(port);
        port.SetPort(portNameFromBytes(link));
        // Before the link exists the error names the path as given.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(
                                                       dir.path() + "/pad\\xFF: no such device")));
        QCOMPARE(errorOf([&] { port.SetConnected(true); }),
                 QStringLiteral("Unable to open com port (win error code: 2)"));
        // The link appears only after the failed attempt. The same stored name now opens, showing
        // it still carries the exact bytes.
        QCOMPARE(::symlink(QFile::encodeName(pty.path()).constData(), link.constData()), 0);
        port.SetConnected(true);
        QVERIFY(port.Connected());
        Receiver receiver;
        receiver.attach(port);
        pty.send("\x5A");
        QTRY_COMPARE(receiver.bytes, std::string("\x5A"));
        port.SetConnected(false);
        // QTemporaryDir cannot name the link to remove it.
        QCOMPARE(::unlink(link.constData()), 0);
    }

    void aMissingDeviceHintListsTheSerialDevices_data()
    {
        // Rows mix serial-looking names with others (ttyS0, tty1, null) that must never be listed.
        QTest::addColumn<QStringList>("present"); // files under the device folder
        QTest::addColumn<QString>("hint");        // %1 stands for the device folder
        QTest::newRow("none") << QStringList{"ttyS0", "tty1", "null"}
                              << "/dev/ttyUSB3: no such device; check the name, and that the pad "
                                 "is plugged in (no USB serial device is present)";
        // The expected list is ACM before USB, USB0 before USB1, then the by-id link; ttyS0 is
        // left out.
        QTest::newRow("USB, ACM and by-id")
            << QStringList{"ttyS0", "ttyUSB1", "ttyACM0", "ttyUSB0",
                           "serial/by-id/usb-FTDI_FT232R-if00-port0"}
            << "/dev/ttyUSB3: no such device; check the name (serial devices present: "
               "%1/ttyACM0, %1/ttyUSB0, %1/ttyUSB1, %1/serial/by-id/"
               "usb-FTDI_FT232R-if00-port0)";
    }

    void aMissingDeviceHintListsTheSerialDevices()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, hint);
        QTemporaryDir dev;
        for (const QString& name : present) {
            // mkpath creates the parent folders needed by names with slashes, such as
            // serial/by-id/….
            QVERIFY(QDir(dev.path()).mkpath(QFileInfo(dev.filePath(name)).path()));
            QFile file(dev.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The second argument is the folder searched for serial names. Each %1 in the hint becomes
        // that temporary folder.
        QCOMPARE(missingDeviceHint(QStringLiteral("/dev/ttyUSB3"), dev.path()),
                 hint.replace(QStringLiteral("%1"), dev.path()));
    }

    // The child inherits the pseudo-terminal as its standard input, so it holds the device open
    // for as long as it runs.
    void aHeldDeviceNamesItsHolder()
    {
        Pty pty;
        QProcess holder;
        holder.setStandardInputFile(pty.path());
        holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(holder.waitForStarted());
        // Until exec the child is still a copy of this test, under this test's name.
        QTRY_COMPARE(holderOf(pty.path()).program, QStringLiteral("sleep"));
        // Both the name and the pid come from the same lookup of who holds the path.
        QCOMPARE(holderOf(pty.path()).pid, static_cast<pid_t>(holder.processId()));
        QCOMPARE(heldDeviceHint(pty.path()),
                 QStringLiteral("%1 is in use by sleep (pid %2); close that program and connect "
                                "again")
                     .arg(pty.path())
                     .arg(holder.processId()));
        // After the holder is killed and reaped, the hint falls back to the generic "another
        // program" wording.
        holder.kill();
        holder.waitForFinished();
        QTRY_COMPARE(heldDeviceHint(pty.path()), pty.path() + heldByAnotherProgram);
    }

    void refusalsOnOpening_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        // True only for refusals after the open succeeded. There the port must close the device
        // again, which the fake records as a final "close".
        QTest::addColumn<bool>("closedAgain");
        QTest::addColumn<QString>("hint");     // a pattern; empty: the error carries none
        QTest::addColumn<QString>("terminal"); // the line on stderr, a pattern; empty: none

        // ENOENT and ENXIO share this missing-device hint, and EBUSY and EWOULDBLOCK share the
        // held-device one below. The held pattern is escaped text without anchors.
        const QString missing = QStringLiteral("^/dev/ttyS7: no such device; check the name");
        const QString held = QRegularExpression::escape("/dev/ttyS7" + heldByAnotherProgram);
        QTest::newRow("no such file")
            << "open" << ENOENT << "Unable to open com port (win error code: 2)" << false << missing
            << missing;
        QTest::newRow("no hardware behind a legacy port")
            << "open" << ENXIO << "Unable to open com port (win error code: 6)" << false << missing
            << missing;
        QTest::newRow("opened exclusively elsewhere")
            << "open" << EBUSY << "Unable to open com port (win error code: 16)" << false << held
            << held;
        QTest::newRow("locked elsewhere")
            << "open" << EWOULDBLOCK << "Unable to open com port (win error code: 11)" << false
            << held << held;
        const QString permission = QRegularExpression::escape(
            "/dev/ttyS7: permission denied; join the group that owns the device (sudo "
            "usermod -aG dialout $USER) and log in again");
        QTest::newRow("permission")
            << "open" << EACCES << "Unable to open com port (win error code: 13)" << false
            << permission << permission;
        // Anchored at both ends: for an unlisted errno, the hint is exactly the strerror text with
        // nothing added.
        QTest::newRow("other failure to open")
            << "open" << EIO << "Unable to open com port (win error code: 5)" << false
            << "^/dev/ttyS7: cannot open: Input/output error$"
            << "^/dev/ttyS7: cannot open: Input/output error$";
        // Failures after opening carry no hint and print no terminal line.
        QTest::newRow("queue sizes")
            << "setQueueSizes" << EINVAL << "SetupComm function failed (win error code: 22)" << true
            << QString() << QString();
        QTest::newRow("line settings")
            << "applyLineSettings" << EINVAL << "SetCommState function failed (win error code: 22)"
            << true << QString() << QString();
        QTest::newRow("time-outs")
            << "applyTimeouts" << EIO << "SetCommTimeouts failed (win error code: 5)" << true
            << QString() << QString();
    }

    void refusalsOnOpening()
    {
        QFETCH(QString, call);
        QFETCH(int, error);
        QFETCH(QString, message);
        QFETCH(bool, closedAgain);
        QFETCH(QString, hint);
        QFETCH(QString, terminal);

        auto device = std::make_unique<FakeSerialDevice>();
        // The shared script stays reachable after the device itself is moved into the port. It is
        // used both to inject the refusal and to read back the calls made.
        auto script = device->shared();
        script->refuse[call.toStdString()] = error;
        TComPort port(nullptr, std::move(device));
        new PortMessages(port);
        // A warning is announced only for rows that expect one, so a stray line on any other row
        // fails the test.
        if (!terminal.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(terminal));
        QString carried;
        QCOMPARE(errorOf([&] {
                     try {
                         port.SetConnected(true);
                     } catch (const EComPort& e) {
                         carried = hintFor(e);
                         throw;
                     }
                 }),
                 message);
        if (hint.isEmpty())
            QCOMPARE(carried, QString());
        else
            QVERIFY2(QRegularExpression(hint).match(carried).hasMatch(), qPrintable(carried));
        QVERIFY(!port.Connected());
        const auto& calls = script->calls;
        // An empty call list, or one not ending in "close", must go with closedAgain being false.
        QCOMPARE(!calls.empty() && calls.back() == "close", closedAgain);
    }

    void aFailingHandlerStopsSamplesWithoutSpinning()
    {
        auto device = std::make_unique<FakeSerialDevice>();
        FakeSerialDevice* fake = device.get();
        TComPort port(nullptr, std::move(device));
        new PortMessages(port);
        QSignalSpy lost(&port, &TComPort::lineLost);
        QSignalSpy stopped(&port, &TComPort::samplingStopped);
        int calls = 0;
        // The handler reads the pending byte before throwing. Any further call could then only
        // come from the port resuming, not from data left unread.
        port.OnRxChar = [&](QObject*, int count) {
            ++calls;
            std::string s;
            port.ReadStr(s, count);
            throw EComPort("Unable to read from com port", EIO);
        };
        port.SetConnected(true);
        QTest::ignoreMessage(QtWarningMsg, "/dev/ttyS7: Unable to read from com port (win error "
                                           "code: 5); no more pad input until you reconnect");
        fake->feed("\xFE");
        QTRY_COMPARE(lost.size(), 1);
        QCOMPARE(stopped.size(), 1);
        // The second argument of lineLost carries the failure text.
        QVERIFY(lost.first().at(1).toString().contains("Unable to read from com port"));
        fake->feed("\xFE");
        // Leaves the loop time to deliver any further event for the second byte.
        QTest::qWait(100);
        QCOMPARE(calls, 1); // no further event until the next connect
        // Losing the line leaves the port connected; only the user's disconnect clears it.
        QVERIFY(port.Connected());
        port.SetConnected(false); // still succeeds
        QVERIFY(!port.Connected());
    }

    void anUnpluggedPtyStopsSamples()
    {
        auto pty = std::make_unique<Pty>();
        TComPort port;
        new PortMessages(port);
        Receiver receiver;
        receiver.attach(port);
        QSignalSpy lost(&port, &TComPort::lineLost);
        port.SetPort(pty->path());
        port.SetConnected(true);
        pty->send("\xFE");
        QTRY_COMPARE(receiver.bytes, std::string("\xFE"));
        const QString path = pty->path();
        QTest::ignoreMessage(QtWarningMsg, qPrintable(path + ": the device went away (hang-up); no "
                                                             "more pad input until you reconnect"));
        pty->unplug();
        QTRY_COMPARE(lost.size(), 1);
        // The first argument of lineLost is the port's path.
        QCOMPARE(lost.first().at(0).toString(), path);

        // Nothing runs any more: the process's CPU time stays flat.
        timespec before{}, after{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
        QTest::qWait(1000);
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
        // Seconds and nanoseconds are subtracted separately and summed, so a negative nanosecond
        // part still gives the right total: for example, going from 1.9 s to 2.1 s yields 1 +
        // (−0.8) = 0.2 s.
        const double used =
            double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) / 1e9;
        // Under 0.1 s of CPU over a one-second wait means no loop keeps polling the hung-up
        // descriptor.
        QVERIFY2(used < 0.1, qPrintable(QString::number(used)));

        port.SetConnected(false);
        QVERIFY(!port.Connected());
        // The same port object and receiver are reused with a fresh pseudo-terminal. The received
        // bytes therefore accumulate: the earlier byte followed by the new one.
        Pty again;
        port.SetPort(again.path());
        port.SetConnected(true);
        again.send("\x7F");
        QTRY_COMPARE(receiver.bytes, std::string("\xFE\x7F"));
        port.SetConnected(false);
    }
};

// Builds the application object the tests need, then runs every private slot as a test.
QTEST_MAIN(PortMessagesTest)
#include "tst_PortMessages.moc"
