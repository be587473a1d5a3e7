// SPDX-License-Identifier: MIT
#include "base/UniqueFd.h"
#include "serial/linux/DeviceHolder.h"
#include "serial/linux/Inotify.h"
#include "serial/linux/KernelTermios.h"
#include "serial/linux/LineCounters.h"
#include "serial/linux/PathStatus.h"
#include "serial/linux/PosixSerialDevice.h"
#include "serial/linux/SysfsPorts.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A folder with the few things a user might name instead of a serial device.
struct Places
{
    // Removed with its contents when Places goes out of scope, so each row gets fresh paths under
    // a new folder.
    QTemporaryDir dir;
    // A fresh pseudo-terminal per Places; failuresAreNegativeErrno checks ok() before any row
    // runs.
    Pty pty;
    // Never created, so every call given this path meets a path that does not exist.
    QByteArray missing() const { return QFile::encodeName(dir.filePath("no-such-port")); }
    QByteArray file() const
    {
        // Opening for writing creates the file, empty, on each call; the QFile closes it on
        // return, leaving only the path.
        const QString path = dir.filePath("file");
        QFile f(path);
        // An empty path comes back when the file cannot be made, and the row's call then fails
        // with some other errno.
        if (!f.open(QIODevice::WriteOnly))
            return {};
        return QFile::encodeName(path);
    }
    QByteArray folder() const { return QFile::encodeName(dir.path()); }
    QByteArray tty() const { return QFile::encodeName(pty.path()); }
};

using Call = std::function<long(const Places&)>;

long openDevice(const QByteArray& path)
{
    // Returns whatever open() gives: 0 on success, or the failure code that the rows compare.
    return makePosixSerialDevice()->open(path.toStdString());
}

// Each call that can fail, keyed by the rows below.
const std::map<QString, Call>& calls()
{
    // Keyed by the exact data tags of failuresAreNegativeErrno_data; a tag without an entry fails
    // that row's lookup check.
    static const std::map<QString, Call> table{
        {"open a missing path", [](const Places& p) { return openDevice(p.missing()); }},
        {"open a folder", [](const Places& p) { return openDevice(p.folder()); }},
        {"open a plain file", [](const Places& p) { return openDevice(p.file()); }},
        {"open a tty another program locked",
         [](const Places& p) {
             // A second descriptor takes the exclusive, non-blocking flock first, so the device's
             // own open meets a lock already held.
             UniqueFd other(::open(p.tty().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC));
             if (!other || ::flock(other.get(), LOCK_EX | LOCK_NB) != 0)
                 return long{-1000};
             return openDevice(p.tty());
         }},
        {"settings no tty runs",
         [](const Places& p) {
             const auto device = makePosixSerialDevice();
             if (device->open(p.tty().toStdString()) != 0)
                 return long{-1000};
             LineSettings settings;
             // One and a half stop bits are refused with eight data bits, so applying the settings
             // gives EINVAL.
             settings.StopBits = sbOne5StopBits; // with eight data bits
             return long{device->applyLineSettings(settings)};
         }},
        {"kernel termios of a plain file",
         [](const Places& p) {
             UniqueFd fd(::open(p.file().constData(), O_RDONLY | O_CLOEXEC));
             KernelTermios state{};
             return long{readKernelTermios(fd.get(), state)};
         }},
        {"port list of a missing folder",
         [](const Places& p) {
             // Pre-filled with one entry so a failing search that cleared or appended to the list
             // would show.
             QList<SerialPort> ports{{"/dev/ttyS0", {}}};
             const int result = findSerialPorts(ports, QFile::decodeName(p.missing()), {});
             return ports.size() == 1 ? long{result} : long{-1000}; // the list is left alone
         }},
        {"holder of a missing path",
         [](const Places& p) {
             DeviceHolder holder;
             return long{findDeviceHolder(p.missing(), holder)};
         }},
        {"watch a missing folder",
         [](const Places& p) {
             UniqueFd inotify(openInotify());
             return long{addInotifyWatch(inotify.get(), p.missing(), IN_CREATE)};
         }},
        {"presence of a missing path",
         [](const Places& p) { return long{pathPresent(p.missing())}; }},
        // A pseudo-terminal's driver keeps no error counters: the "not reported" road.
        {"error counters of a pty",
         [](const Places& p) {
             const auto device = makePosixSerialDevice();
             if (device->open(p.tty().toStdString()) != 0)
                 return long{-1000};
             // Distinct values set beforehand: a failure must leave them as they were, and a
             // changed value turns into -1000.
             LineErrorCounts counts{1, 2, 3, 4, 5};
             const int result = readLineErrorCounts(device->waitHandle(), counts);
             return counts == LineErrorCounts{1, 2, 3, 4, 5} ? long{result} : long{-1000};
         }},
        {"error counters of a plain file",
         [](const Places& p) {
             UniqueFd fd(::open(p.file().constData(), O_RDONLY | O_CLOEXEC));
             LineErrorCounts counts;
             return long{readLineErrorCounts(fd.get(), counts)};
         }},
    };
    return table;
}

} // namespace

class SerialSystemTest : public QObject
{
    Q_OBJECT

private slots:
    // Any warning that a test does not expect fails it.
    void init() { failOnUnexpectedWarnings(); }

    // Every failure of the layer is the kernel's -errno, never a positive errno that
    // a caller would take for a count or for success.
    void failuresAreNegativeErrno_data()
    {
        // Positive errno values; the test negates them before comparing.
        QTest::addColumn<int>("error");
        QTest::newRow("open a missing path") << ENOENT;
        QTest::newRow("open a folder") << EISDIR;
        QTest::newRow("open a plain file") << ENOTTY;
        // What flock with LOCK_NB reports when another descriptor holds the lock.
        QTest::newRow("open a tty another program locked") << EWOULDBLOCK;
        QTest::newRow("settings no tty runs") << EINVAL;
        QTest::newRow("kernel termios of a plain file") << ENOTTY;
        QTest::newRow("port list of a missing folder") << ENOENT;
        QTest::newRow("holder of a missing path") << ENOENT;
        QTest::newRow("watch a missing folder") << ENOENT;
        QTest::newRow("presence of a missing path") << ENOENT;
        QTest::newRow("error counters of a pty") << ENOTTY;
        QTest::newRow("error counters of a plain file") << ENOTTY;
    }

    void failuresAreNegativeErrno()
    {
        QFETCH(int, error);
        Places places;
        QVERIFY(places.pty.ok());
        // The row's own tag selects its call from the table.
        const auto call = calls().find(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(call != calls().end());
        // Compared as long, so a positive errno or a stray count fails just as a wrong code does.
        QCOMPARE(call->second(places), -long{error});
    }

    // The device end of a line whose far end went away reads nothing more, and only
    // the descriptor's hang-up tells it from a quiet line.
    void aHungUpLineReadsNothingAndPollsAsAHangUp()
    {
        // Kept on the heap; unplug() later drops the far end while the device stays open.
        auto pty = std::make_unique<Pty>();
        const auto device = makePosixSerialDevice();
        QCOMPARE(device->open(pty->path().toStdString()), 0);
        QCOMPARE(device->applyLineSettings(LineSettings{}), 0); // raw, reads return at once
        char buffer[16];
        QCOMPARE(device->read(buffer, sizeof buffer), 0L); // quiet, not failed
        // 0 while the far end is still there: no hang-up yet.
        QCOMPARE(pollHangUp(device->waitHandle()), 0);
        pty->send("\xFE\x7F");
        std::string got;
        // Appends across retries, since the two bytes may arrive in separate reads.
        const auto readMore = [&] {
            const long n = device->read(buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<std::size_t>(n));
            return got;
        };
        QTRY_COMPARE(readMore(), std::string("\xFE\x7F"));
        pty->unplug();
        // Retried until the hang-up shows on the descriptor after the far end goes away.
        QTRY_COMPARE(pollHangUp(device->waitHandle()), 1);
        // A hung-up line reads either nothing or an error, never data.
        QVERIFY(device->read(buffer, sizeof buffer) <= 0);
        // Closing a line that hung up still succeeds.
        QCOMPARE(device->close(), 0);
    }
};

QTEST_MAIN(SerialSystemTest)
#include "tst_SerialSystem.moc"
