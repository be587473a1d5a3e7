// SPDX-License-Identifier: MIT
// The line check dialog's figures, on a port fed by the test at times of its own clock.
#include "app/LineCheckDialog.h"
#include "fixtures/serial/FakeSerialDevice.h"
#include "fixtures/serial/PortReceiver.h"
#include "serial/TComPort.h"
#include "support/StrictWarnings.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

struct Arrival
{
    int ms; // after the dialog opened
    std::string bytes;
};

// A port open on a fake device, with the pad road's handler attached.
struct OpenPort
{
    FakeSerialDevice* device = nullptr;
    TComPort port;
    Receiver pad;

    OpenPort() : port(nullptr, makeDevice())
    {
        pad.attach(port);
        port.SetPort(QStringLiteral("/dev/ttyUSB3"));
        port.SetConnected(true);
    }

    std::unique_ptr<SerialDevice> makeDevice()
    {
        auto made = std::make_unique<FakeSerialDevice>();
        device = made.get();
        return made;
    }
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Arrival>)

class LineCheckDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void figures_data()
    {
        QTest::addColumn<std::vector<Arrival>>("arrivals");
        QTest::addColumn<int>("endMs");
        QTest::addColumn<QStringList>("shown"); // rate, values, longest, opening, verdict

        QTest::newRow("nothing yet")
            << std::vector<Arrival>{} << 2000
            << QStringList{"0.0", "none", "none", "2.000 s",
                           "nothing arrived in 2 s: check the cable, the port, and that the "
                           "firmware writes to the serial port"};
        QTest::newRow("pad bytes")
            << std::vector<Arrival>{{500, "\xff\xfe"}, {1500, "\xff"}} << 2500
            << QStringList{"1.5", "fe ff", "1.000 s", "0.500 s", "pad bytes at 1.5 samples/s"};
        QTest::newRow("text")
            << std::vector<Arrival>{{100, "255\r\n"}, {600, "254\r\n"}} << 1100
            << QStringList{"10", "0a 0d 32 34 35", "0.500 s", "0.100 s",
                           "the device sends text (digits, letters, line ends): write the pad "
                           "state as one byte, e.g. Serial.write(state), not Serial.print"};
        QTest::newRow("all zero")
            << std::vector<Arrival>{{0, std::string(40, '\0')}} << 4000
            << QStringList{"10", "00", "4.000 s", "0.000 s",
                           "all buttons read as pressed: the pad may be active-high or "
                           "unplugged from the board; invert the byte or check the data wire"};
    }

    void figures()
    {
        QFETCH(std::vector<Arrival>, arrivals);
        QFETCH(int, endMs);
        QFETCH(QStringList, shown);

        OpenPort line;
        std::chrono::nanoseconds now = 100s;
        const std::chrono::nanoseconds opened = now;
        LineCheckDialog dialog(line.port, nullptr, [&now] { return now; });
        std::string sent;
        for (const Arrival& arrival : arrivals) {
            now = opened + std::chrono::milliseconds(arrival.ms);
            line.device->feed(arrival.bytes);
            sent += arrival.bytes;
            // The pad road takes every byte while the check counts them.
            QTRY_COMPARE(line.pad.bytes, sent);
        }
        now = opened + std::chrono::milliseconds(endMs);
        dialog.refresh();

        QCOMPARE(dialog.portValue->text(), QStringLiteral("/dev/ttyUSB3, 9600 baud 8N1"));
        QCOMPARE(dialog.rateValue->text(), shown[0]);
        QCOMPARE(dialog.valuesValue->text(), shown[1]);
        QCOMPARE(dialog.longestValue->text(), shown[2]);
        QCOMPARE(dialog.openingValue->text(), shown[3]);
        QCOMPARE(dialog.errorsValue->text(), QStringLiteral("not reported by this driver"));
        QCOMPARE(dialog.verdictValue->text(), shown[4]);
    }

    // Open, it brings itself up to date with no one asking.
    void itFollowsTheLineLive()
    {
        OpenPort line;
        LineCheckDialog dialog(line.port);
        QCOMPARE(dialog.valuesValue->text(), QStringLiteral("none"));
        line.device->feed("\xfe\xff");
        QTRY_COMPARE(line.pad.bytes, std::string("\xfe\xff"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.valuesValue->text(), QStringLiteral("fe ff"), 5000);
    }

    // Closed, the check leaves the port as it was: bytes go on to the pad, and nothing
    // is left to count them.
    void closedItLeavesThePortAlone()
    {
        OpenPort line;
        {
            LineCheckDialog dialog(line.port);
            line.device->feed("\xfe");
            QTRY_COMPARE(line.pad.bytes, std::string("\xfe"));
        }
        line.device->feed("\xfd");
        QTRY_COMPARE(line.pad.bytes, std::string("\xfe\xfd"));
        QCOMPARE(line.pad.counts, (QList<int>{1, 1}));
    }
};

QTEST_MAIN(LineCheckDialogTest)
#include "tst_LineCheckDialog.moc"
