// SPDX-License-Identifier: MIT
#include "fixtures/serial/FakeSerialDevice.h"
#include "fixtures/serial/PortReceiver.h"
#include "serial/EComPort.h"
#include "serial/PortName.h"
#include "serial/TComPort.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"

#include <QtTest>
#include <thread>
#include <unistd.h>

// Registered so these types can be held in QVariant and used as test data columns.
Q_DECLARE_METATYPE(LineSettings)
Q_DECLARE_METATYPE(TBaudRate)

class ComPortTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void portNames_data()
    {
        // COMn with n of 1 or more becomes /dev/ttyS(n-1) whatever the case, so COM8 gives
        // /dev/ttyS7; any other bare name is put under /dev and a full path stays as it is.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("stored default") << "COM8"
                                        << "/dev/ttyS7";
        QTest::newRow("first legacy port") << "COM1"
                                           << "/dev/ttyS0";
        QTest::newRow("lower case") << "com3"
                                    << "/dev/ttyS2";
        QTest::newRow("device path") << "/dev/ttyUSB0"
                                     << "/dev/ttyUSB0";
        QTest::newRow("name under /dev") << "ttyACM0"
                                         << "/dev/ttyACM0";
        // No legacy number 0 exists, so COM0 takes the plain /dev prefix like any other name.
        QTest::newRow("COM0 is no legacy port") << "COM0"
                                                << "/dev/COM0";
        QTest::newRow("COM with letters") << "COMX"
                                          << "/dev/COMX";
    }

    void portNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(devicePath(name), path);
    }

    void aBatchArrivesAsOneEventWithItsCount()
    {
        Pty pty;
        TComPort port;
        Receiver receiver;
        receiver.readAll = false; // the handler reads only what it applies
        receiver.attach(port);
        // The path is set before connecting, since opening uses it.
        port.SetPort(pty.path());
        port.SetConnected(true);
        pty.send("\xFE\xFF\xFF");
        // Three bytes written at once raise a single event whose count is all three waiting bytes.
        QTRY_COMPARE(receiver.counts, QList<int>{3});
        // With readAll off, the handler took only the first byte and left two in the queue.
        QCOMPARE(receiver.bytes, std::string("\xFE"));
        // Bytes left unread raise no further event until more arrive.
        QTest::qWait(100);
        QCOMPARE(receiver.counts, QList<int>{3});
        pty.send("\x7F");
        QTRY_COMPARE(receiver.counts.size(), 2);
        QCOMPARE(receiver.counts.last(), 3); // two left over plus the new one
    }

    // A handler that never reads fills the port's queue: what comes on is dropped, the
    // oldest bytes stay in order, and the full queue does not keep the loop awake.
    void aFullQueueDropsTheNewestAndStaysQuiet()
    {
        Pty pty;
        TComPort port;
        QList<int> counts;
        // A handler that records counts and never reads, so the queue only fills.
        port.OnRxChar = [&](QObject*, int count) { counts << count; };
        port.SetPort(pty.path());
        port.SetConnected(true);
        std::string sent;
        // The pattern repeats every 251 bytes, so a reordering in the first kInputQueueSize bytes
        // would show; the last 300 have no room.
        for (int i = 0; i < kInputQueueSize + 300; ++i)
            sent.push_back(static_cast<char>(i % 251));
        pty.send(sent);
        QTRY_VERIFY(!counts.isEmpty() && counts.last() == kInputQueueSize);
        // CPU time of this process over 300 ms of waiting must stay below 0.1 s, which a loop
        // spinning on the full queue would exceed.
        timespec before{}, after{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
        QTest::qWait(300);
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
        const double used =
            double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) / 1e9;
        QVERIFY2(used < 0.1, qPrintable(QString::number(used)));
        const qsizetype events = counts.size();
        // A new byte still raises an event, but its count stays at kInputQueueSize because the
        // byte was dropped.
        pty.send("\x01");
        QTRY_COMPARE(counts.size(), events + 1);
        QCOMPARE(counts.last(), kInputQueueSize);
        std::string held;
        // The queue returns the oldest bytes exactly as sent, not the newest ones.
        QCOMPARE(port.ReadStr(held, kInputQueueSize), kInputQueueSize);
        QCOMPARE(held, sent.substr(0, static_cast<std::size_t>(kInputQueueSize)));
    }

    void zeroBytesArriveIntact()
    {
        Pty pty;
        TComPort port;
        Receiver receiver;
        receiver.attach(port);
        port.SetPort(pty.path());
        port.SetConnected(true);
        // NUL bytes must neither end the data nor be dropped: 1000 are sent and 1000 must arrive.
        const std::string zeros(1000, '\0');
        pty.send(zeros);
        QTRY_COMPARE(receiver.bytes.size(), zeros.size());
        QCOMPARE(receiver.bytes, zeros);
    }

    void bytesSentBeforeOpeningAreDiscarded()
    {
        Pty pty;
        // Written before the port is opened; the discard done while opening removes them.
        pty.send("\x00\x00\x00");
        TComPort port;
        Receiver receiver;
        receiver.attach(port);
        port.SetPort(pty.path());
        port.SetConnected(true);
        pty.send("\xEE");
        // Only the byte sent after opening reaches the handler.
        QTRY_COMPARE(receiver.bytes, std::string("\xEE"));
    }

    // A file name is bytes; whatever they are, they reach open() unchanged.
    void portNamesAreBytes_data()
    {
        // The name must round-trip to the same bytes, and the display form shows each byte that is
        // not valid UTF-8 as \xHH.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("/dev/ttyUSB0") << "/dev/ttyUSB0";
        QTest::newRow("UTF-8") << QByteArray("/dev/pad-\xC3\xA9\xF0\x9F\x8E\xAE")
                               << QStringLiteral("/dev/pad-\u00E9\U0001F3AE");
        QTest::newRow("Latin-1 byte") << QByteArray("/dev/pad-\xE9") << "/dev/pad-\\xE9";
        QTest::newRow("lone 0xFF") << QByteArray("\xFF") << "\\xFF";
        // Overlong forms, encoded surrogates and code points above U+10FFFF are invalid UTF-8, so
        // each of their bytes is escaped.
        QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF") << "a\\xC0\\xAF";
        QTest::newRow("cut short") << QByteArray("a\xE2\x82") << "a\\xE2\\x82";
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << "\\xED\\xA0\\x80";
        QTest::newRow("beyond U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80") << "\\xF4\\x90\\x80\\x80";
        // The invalid 0x80 is escaped, and the valid C3 A9 after it still shows as é.
        QTest::newRow("valid after invalid") << QByteArray("\x80\xC3\xA9") << "\\x80\u00E9";
    }

    void portNamesAreBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString name = portNameFromBytes(bytes);
        QCOMPARE(portNameToBytes(name), bytes);
        QCOMPARE(portNameForDisplay(name), shown);
    }

    void openingAppliesTheStepsInOrder()
    {
        auto device = std::make_unique<FakeSerialDevice>();
        // The script is shared, so the test can still read the recorded calls after the port takes
        // the device.
        auto script = device->shared();
        TComPort port(nullptr, std::move(device));
        // With no port set, opening uses /dev/ttyS7, the path that the stored default COM8 maps
        // to.
        port.SetConnected(true);
        QCOMPARE(script->calls,
                 (std::vector<std::string>{"open", "setQueueSizes", "saveLine", "applyLineSettings",
                                           "applyTimeouts", "setModemLines", "setLowLatency",
                                           "discardInput"}));
        QCOMPARE(script->openedPath, std::string("/dev/ttyS7"));
        port.SetConnected(false);
    }

    void aRefusedPurgeKeepsThePortOpen()
    {
        auto device = std::make_unique<FakeSerialDevice>();
        // A raw pointer kept for feeding bytes; the port owns the device from here on.
        FakeSerialDevice* fake = device.get();
        auto script = device->shared();
        TComPort port(nullptr, std::move(device));
        Receiver receiver;
        receiver.attach(port);
        port.SetConnected(true);
        // The fake refuses the named call with this errno; EBUSY is 16, the code shown in the
        // message.
        script->refuse["purge"] = EBUSY;
        // Disconnecting reports the refused purge as an error and leaves the port connected.
        QCOMPARE(errorOf([&] { port.SetConnected(false); }),
                 QStringLiteral("PurgeComm function failed (win error code: 16)"));
        QVERIFY(port.Connected());
        // Samples still arrive.
        fake->feed("\x42");
        QTRY_COMPARE(receiver.bytes, std::string("\x42"));
        script->refuse.clear();
        port.SetConnected(false);
        QVERIFY(!port.Connected());
    }

    void aChangeOnTheOpenPortIsAppliedAtOnce()
    {
        auto device = std::make_unique<FakeSerialDevice>();
        auto script = device->shared();
        TComPort port(nullptr, std::move(device));
        port.SetConnected(true);
        // Forget the calls made while opening, so only what the change does is recorded.
        script->calls.clear();
        port.SetBaudRate(br115200);
        // The new rate reaches the device through its line settings.
        QCOMPARE(script->applied.back().BaudRate, br115200);
        // The setting is applied on the open line without closing it.
        QVERIFY(std::find(script->calls.begin(), script->calls.end(), "close") ==
                script->calls.end());
        // The same value again changes nothing.
        script->calls.clear();
        port.SetBaudRate(br115200);
        QVERIFY(script->calls.empty());
        QVERIFY(port.Connected());
    }

    void closingAppliesWaitingBytes()
    {
        auto device = std::make_unique<FakeSerialDevice>();
        FakeSerialDevice* fake = device.get();
        TComPort port(nullptr, std::move(device));
        Receiver receiver;
        receiver.attach(port);
        port.SetConnected(true);
        // Fed from outside the event loop, so delivery waits for the loop to run.
        fake->feed("\xFE");
        // The event loop has not run yet: the bytes are waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QVERIFY(receiver.bytes.empty());
        // Disconnecting hands the waiting bytes to the handler at once, before the line closes.
        port.SetConnected(false);
        QCOMPARE(receiver.bytes, std::string("\xFE"));
        // Running the loop afterwards delivers no second event for the same bytes.
        QCoreApplication::processEvents();
        QCOMPARE(receiver.counts.size(), 1);
    }

    void destroyingDropsWaitingBytes()
    {
        auto device = std::make_unique<FakeSerialDevice>();
        FakeSerialDevice* fake = device.get();
        Receiver receiver;
        {
            // The port is destroyed at the end of this scope while bytes still wait.
            TComPort port(nullptr, std::move(device));
            receiver.attach(port);
            port.SetConnected(true);
            fake->feed("\xFE");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // No event comes once the port is gone, though the bytes had arrived before it was
        // destroyed.
        QCoreApplication::processEvents();
        QVERIFY(receiver.counts.isEmpty());
    }
};

QTEST_MAIN(ComPortTest)
#include "tst_ComPort.moc"
