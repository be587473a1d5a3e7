// SPDX-License-Identifier: MIT
#include "serial/CustomBaudRate.h"
#include "serial/DeviceHints.h"
#include "serial/EComPort.h"
#include "serial/PortName.h"
#include "serial/TComPort.h"
#include "serial/TermiosSettings.h"
#include "support/FakeSerialDevice.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/file.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// Registering the two types lets them serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(LineSettings)
Q_DECLARE_METATYPE(TBaudRate)

namespace {

// Collects what the receive events would apply: the count and the bytes read.
struct Receiver
{
    // One entry per receive event: the count that event reported.
    QList<int> counts;
    // Every byte the handler has read, in arrival order, zero bytes included.
    std::string bytes;
    // When false the handler reads one byte per event and leaves the rest in the port.
    bool readAll = true;

    void attach(TComPort& port)
    {
        // The handler keeps pointers to this Receiver and to port, so both must outlive every
        // event the port can still raise.
        port.OnRxChar = [this, &port](QObject* sender, int count) {
            // Each event must name the port itself as its sender.
            QCOMPARE(sender, static_cast<QObject*>(&port));
            counts << count;
            std::string s;
            port.ReadStr(s, readAll ? count : 1);
            bytes += s;
        };
    }
};

// The ending of the warning and hint when no holder can be named; tests put the device path in
// front.
const QString heldByAnotherProgram =
    QStringLiteral(" is in use by another program (a serial monitor, ModemManager, another copy of "
                   "Kestrafin); close it and connect again");

// The pty's line settings, read through its master side.
termios ttyState(const Pty& pty)
{
    termios tio{};
    ::tcgetattr(pty.master(), &tio);
    return tio;
}

// Everything another program on the line would find, both kernel speeds included,
// written out so that a difference shows in the failure message.
QString lineState(const Pty& pty)
{
    // Flag words come out in octal and control characters in hex; both speeds come from the kernel
    // structure, which holds any rate as a number.
    const termios tio = ttyState(pty);
    KernelTermios kernel{};
    if (readKernelTermios(pty.master(), kernel) != 0)
        return QStringLiteral("unreadable");
    QString cc;
    for (const cc_t c : tio.c_cc)
        cc += QString::number(c, 16) + QLatin1Char(' ');
    return QStringLiteral("iflag %1 oflag %2 cflag %3 lflag %4 line %5 cc %6 speeds in %7 out %8")
        .arg(tio.c_iflag, 0, 8)
        .arg(tio.c_oflag, 0, 8)
        .arg(tio.c_cflag, 0, 8)
        .arg(tio.c_lflag, 0, 8)
        .arg(tio.c_line)
        .arg(cc)
        .arg(kernel.ispeed)
        .arg(kernel.ospeed);
}

// Sets every line setting through the setters, in one batch as the setup dialog
// does, or one after the other.
void choose(TComPort& port, const LineSettings& s, bool batch)
{
    // Without the batch each setter reaches the port on its own; with it, all five sit between
    // BeginUpdate and EndUpdate.
    if (batch)
        port.BeginUpdate();
    port.SetBaudRate(s.BaudRate);
    port.SetDataBits(s.DataBits);
    port.SetStopBits(s.StopBits);
    port.SetParity(s.Parity);
    port.SetFlowControl(s.FlowControl);
    if (batch)
        port.EndUpdate();
}

// Settings a port runs before the user tries others: none of them the defaults.
const LineSettings kRunning = [] {
    // 57600 baud, two stop bits and XON/XOFF both ways, so a port that fell back to defaults would
    // show in a comparison.
    LineSettings s;
    s.BaudRate = br57600;
    s.StopBits = sbTwoStopBits;
    s.FlowControl.XonXoffIn = s.FlowControl.XonXoffOut = true;
    return s;
}();

// Default settings but for the rate.
LineSettings withRate(TBaudRate rate)
{
    LineSettings s;
    s.BaudRate = rate;
    return s;
}

// Runs action and returns the EComPort message it threw, or an empty string when it threw none;
// any other exception passes through.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EComPort& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

} // namespace

class ComPortTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each warning a test has not announced with ignoreMessage
    // fails it.
    void init() { failOnUnexpectedWarnings(); }

    void portNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        // COMn names the legacy port ttyS(n-1), so COM8 gives /dev/ttyS7; a bare name goes under
        // /dev, and COM0 or COM with letters are plain names.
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

    void lineSettingsReachTheTty_data()
    {
        QTest::addColumn<LineSettings>("settings");
        // The expected numeric rate, then the expected flag bits after masking; iflags covers only
        // software flow control.
        QTest::addColumn<unsigned>("rate");
        QTest::addColumn<unsigned>("cflags"); // CSIZE CSTOPB PARENB PARODD CMSPAR CRTSCTS
        QTest::addColumn<unsigned>("iflags"); // IXON IXOFF
        // A pseudo-terminal keeps 8 data bits and no parity whatever it is told; there
        // the port must refuse instead of running on settings the user did not choose.
        QTest::addColumn<bool>("ptyHolds");

        const LineSettings base;
        // brCustom with no custom value set is expected to run the line at 9600.
        const struct
        {
            const char* name;
            TBaudRate rate;
            unsigned value;
        } rates[] = {
            {"Custom", brCustom, 9600},  {"110", br110, 110},          {"300", br300, 300},
            {"600", br600, 600},         {"1200", br1200, 1200},       {"2400", br2400, 2400},
            {"4800", br4800, 4800},      {"9600", br9600, 9600},       {"14400", br14400, 14400},
            {"19200", br19200, 19200},   {"38400", br38400, 38400},    {"56000", br56000, 56000},
            {"57600", br57600, 57600},   {"115200", br115200, 115200}, {"128000", br128000, 128000},
            {"256000", br256000, 256000}};
        for (const auto& r : rates) {
            LineSettings s = base;
            s.BaudRate = r.rate;
            // Every rate row keeps 8 data bits and no parity, which the pty holds, so every one
            // expects the connect to succeed.
            QTest::addRow("rate %s", r.name) << s << r.value << unsigned(CS8) << 0u << true;
        }
        const struct
        {
            const char* name;
            TDataBits bits;
            unsigned size;
        } sizes[] = {
            {"5", dbFive, CS5}, {"6", dbSix, CS6}, {"7", dbSeven, CS7}, {"8", dbEight, CS8}};
        for (const auto& d : sizes) {
            LineSettings s = base;
            s.DataBits = d.bits;
            QTest::addRow("data bits %s", d.name)
                << s << 9600u << d.size << 0u << (d.bits == dbEight);
        }
        LineSettings two = base;
        two.StopBits = sbTwoStopBits;
        QTest::newRow("stop bits 2") << two << 9600u << unsigned(CS8 | CSTOPB) << 0u << true;
        LineSettings oneHalf = base;
        oneHalf.StopBits = sbOne5StopBits;
        oneHalf.DataBits = dbFive;
        // 1.5 stop bits are encoded as CSTOPB with CS5; the five data bits alone make the pty
        // refuse.
        QTest::newRow("stop bits 1.5 with 5 data bits")
            << oneHalf << 9600u << unsigned(CS5 | CSTOPB) << 0u << false;

        const struct
        {
            const char* name;
            TParityBits parity;
            unsigned flags;
        } parities[] = {{"None", prNone, 0},
                        {"Odd", prOdd, PARENB | PARODD},
                        {"Even", prEven, PARENB},
                        {"Mark", prMark, PARENB | CMSPAR | PARODD},
                        {"Space", prSpace, PARENB | CMSPAR}};
        for (const auto& p : parities) {
            LineSettings s = base;
            s.Parity = p.parity;
            QTest::addRow("parity %s", p.name)
                << s << 9600u << unsigned(CS8 | p.flags) << 0u << (p.parity == prNone);
        }

        LineSettings hardware = base;
        hardware.FlowControl.ControlRTS = rtsHandshake;
        hardware.FlowControl.OutCTSFlow = true;
        QTest::newRow("flow Hardware")
            << hardware << 9600u << unsigned(CS8 | CRTSCTS) << 0u << true;
        LineSettings software = base;
        software.FlowControl.XonXoffIn = software.FlowControl.XonXoffOut = true;
        QTest::newRow("flow Software")
            << software << 9600u << unsigned(CS8) << unsigned(IXON | IXOFF) << true;
        LineSettings outOnly = base;
        outOnly.FlowControl.XonXoffOut = true;
        QTest::newRow("flow XON/XOFF out only")
            << outOnly << 9600u << unsigned(CS8) << unsigned(IXON) << true;
    }

    // The tty starts out hostile, so every value read back was put there by the port.
    void lineSettingsReachTheTty()
    {
        QFETCH(LineSettings, settings);
        QFETCH(unsigned, rate);
        QFETCH(unsigned, cflags);
        QFETCH(unsigned, iflags);
        QFETCH(bool, ptyHolds);

        // What is asked of the driver, from a hostile starting state.
        termios asked{};
        // Canonical mode, echo, signals, input translation, parity marking and the opposite flag
        // choices, all of which the composed request must clear or overwrite.
        asked.c_lflag = ICANON | ECHO | ISIG;
        asked.c_iflag = ICRNL | INPCK | PARMRK | IXON | IXOFF;
        asked.c_oflag = OPOST;
        asked.c_cflag = CS7 | PARENB | CRTSCTS | CSTOPB;
        // Every row composes without error, the rows a pty refuses included; the refusal comes
        // only when the port connects.
        QCOMPARE(composeLineSettings(settings, asked), 0);
        QCOMPARE(unsigned(asked.c_cflag & kCheckedCflags), cflags);
        QCOMPARE(unsigned(asked.c_iflag & kCheckedIflags), iflags);
        // Raw mode is part of every composed request.
        QCOMPARE(asked.c_lflag & (ICANON | ECHO | ISIG), tcflag_t{0});

        Pty pty;
        QVERIFY(pty.ok());
        pty.makeHostile();
        TComPort port;
        // On a closed port the setters only store the settings; a refusal, if any, comes at
        // connect.
        port.SetPort(pty.path());
        port.SetBaudRate(settings.BaudRate);
        port.SetDataBits(settings.DataBits);
        port.SetStopBits(settings.StopBits);
        port.SetParity(settings.Parity);
        port.SetFlowControl(settings.FlowControl);
        if (!ptyHolds) {
            // Error code 22 is EINVAL, the pty's answer to settings it cannot keep.
            QCOMPARE(errorOf([&] { port.SetConnected(true); }),
                     QStringLiteral("SetCommState function failed (win error code: 22)"));
            QVERIFY(!port.Connected());
            return;
        }
        port.SetConnected(true);

        const termios tio = ttyState(pty);
        // The same six bits the data columns describe, read back from the tty itself.
        const tcflag_t checked = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
        QCOMPARE(unsigned(tio.c_cflag & checked), cflags);
        QCOMPARE(unsigned(tio.c_iflag & (IXON | IXOFF)), iflags);
        // CREAD enables the receiver and CLOCAL ignores the modem control lines; both must be set.
        QVERIFY(tio.c_cflag & CREAD);
        QVERIFY(tio.c_cflag & CLOCAL);
        KernelTermios kernel{};
        QCOMPARE(readKernelTermios(pty.master(), kernel), 0);
        // The kernel structure's speeds are checked, since rates such as 256000 have no B
        // constant.
        QCOMPARE(kernel.ispeed, rate);
        QCOMPARE(kernel.ospeed, rate);
        // Raw binary, reads that return at once.
        QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t{0});
        QCOMPARE(tio.c_iflag & (ICRNL | INPCK | ISTRIP | PARMRK | IGNPAR), tcflag_t{0});
        QCOMPARE(tio.c_oflag & OPOST, tcflag_t{0});
        // With VMIN and VTIME at 0 a read returns at once with what is there, possibly nothing.
        QCOMPARE(int(tio.c_cc[VMIN]), 0);
        QCOMPARE(int(tio.c_cc[VTIME]), 0);
        port.SetConnected(false);
    }

    void oneAndAHalfStopBitsNeedFiveDataBits()
    {
        Pty pty;
        TComPort port;
        port.SetPort(pty.path());
        // Only the stop bits change, so the default data bits meet 1.5 stop bits and the connect
        // is refused with EINVAL.
        port.SetStopBits(sbOne5StopBits);
        QCOMPARE(errorOf([&] { port.SetConnected(true); }),
                 QStringLiteral("SetCommState function failed (win error code: 22)"));
        // A refused connect leaves the port closed.
        QVERIFY(!port.Connected());
    }

    void aRefusedSettingChangesNothing_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("batch");
        QTest::addColumn<LineSettings>("refused");

        // What a user might try in the dialog; a pty takes the rate, the stop bits
        // and the flow control and refuses the rest, so it is left half-changed
        // unless the port puts it back.
        LineSettings everything;
        everything.BaudRate = br256000;
        everything.DataBits = dbFive;
        everything.StopBits = sbOne5StopBits;
        everything.Parity = prMark;
        everything.FlowControl.ControlRTS = rtsHandshake;
        everything.FlowControl.OutCTSFlow = true;
        // Even parity alone is enough for the pty to refuse.
        LineSettings even = withRate(br115200);
        even.Parity = prEven;
        LineSettings noDriverRuns = withRate(br128000);
        noDriverRuns.StopBits = sbOne5StopBits; // refused before the driver is asked

        // Set alone on the open port, from the settings it runs.
        LineSettings sixBits = kRunning;
        // Each changes one field of kRunning, so the single setter is what is refused.
        sixBits.DataBits = dbSix;
        LineSettings space = kRunning;
        space.Parity = prSpace;

        QTest::newRow("open, the dialog's batch of everything") << true << true << everything;
        QTest::newRow("open, the dialog's batch with even parity") << true << true << even;
        QTest::newRow("open, a batch no driver can run") << true << true << noDriverRuns;
        QTest::newRow("open, six data bits alone") << true << false << sixBits;
        QTest::newRow("open, space parity alone") << true << false << space;
        QTest::newRow("closed, opening with everything") << false << false << everything;
        QTest::newRow("closed, opening with even parity") << false << false << even;
    }

    // The line reads back exactly as before, speeds included; on an open port the
    // settings shown stay those it runs, and it keeps delivering and reconnecting.
    void aRefusedSettingChangesNothing()
    {
        QFETCH(bool, connected);
        QFETCH(bool, batch);
        QFETCH(LineSettings, refused);

        Pty pty;
        QVERIFY(pty.ok());
        pty.makeHostile();
        TComPort port;
        Receiver receiver;
        receiver.attach(port);
        port.SetPort(pty.path());
        if (connected) {
            // Open rows first run kRunning, set one field at a time.
            choose(port, kRunning, false);
            port.SetConnected(true);
        }
        // The state to compare against: the running line for open rows, the untouched pty for
        // closed ones.
        const QString before = lineState(pty);

        // On a closed port choosing stores the settings without error; the refusal comes only at
        // connect.
        if (!connected)
            choose(port, refused, batch);
        QCOMPARE(errorOf([&] {
                     if (connected)
                         choose(port, refused, batch);
                     else
                         port.SetConnected(true);
                 }),
                 QStringLiteral("SetCommState function failed (win error code: 22)"));
        // Whatever the driver took before refusing has been put back.
        QCOMPARE(lineState(pty), before);
        QCOMPARE(port.Connected(), connected);
        if (!connected) {
            // Nothing runs them; they wait in the dialog for the user to change them.
            QCOMPARE(port.Settings(), refused);
            return;
        }
        QCOMPARE(port.Settings(), kRunning);
        // One byte must still reach the handler after the refusal.
        pty.send("\x5A");
        QTRY_COMPARE(receiver.bytes, std::string("\x5A"));
        port.SetConnected(false);
        // Reconnecting applies kRunning again and must give the same line.
        port.SetConnected(true);
        QCOMPARE(lineState(pty), before);
        port.SetConnected(false);
    }

    void aRefusalTakenInPartIsUndone_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("batch");

        // The win error code carries the errno value: EINVAL is 22, EIO is 5.
        const QString settings = "SetCommState function failed (win error code: 22)";
        const QString timeouts = "SetCommTimeouts failed (win error code: 5)";
        // Step names are the FakeSerialDevice calls the refusal is attached to.
        QTest::newRow("line settings, batch") << "applyLineSettings" << EINVAL << settings << true;
        QTest::newRow("line settings, setter")
            << "applyLineSettings" << EINVAL << settings << false;
        QTest::newRow("time-outs after the settings took, batch")
            << "applyTimeouts" << EIO << timeouts << true;
        QTest::newRow("time-outs after the settings took, setter")
            << "applyTimeouts" << EIO << timeouts << false;
    }

    // Drivers that change part of a request before refusing it, which a pty cannot
    // be made to do on demand.
    void aRefusalTakenInPartIsUndone()
    {
        QFETCH(QString, step);
        QFETCH(int, error);
        QFETCH(QString, message);
        QFETCH(bool, batch);

        auto device = std::make_unique<FakeSerialDevice>();
        // The script is shared with the device, so the test can still read and steer it after the
        // device is moved into the port.
        auto script = device->shared();
        TComPort port(nullptr, std::move(device));
        choose(port, kRunning, false);
        port.SetConnected(true);
        // A copy of the line as the fake holds it while running kRunning.
        const FakeSerialDevice::Script::Line before = script->line;
        QCOMPARE(before.settings, kRunning);

        // From here the fake changes part of the line before each scripted refusal.
        script->refusalsTakePart = true;
        script->refuse[step.toStdString()] = error;
        // Only the rate changes, to 38400, and the scripted step refuses it.
        QCOMPARE(errorOf([&] { choose(port, withRate(br38400), batch); }), message);
        // The partial change has been undone.
        QVERIFY(script->line == before);
        QCOMPARE(port.Settings(), kRunning);
        QVERIFY(port.Connected());
    }

    void aStandardRateAfterACustomOneSetsBothSpeeds_data()
    {
        QTest::addColumn<TBaudRate>("custom");
        QTest::addColumn<TBaudRate>("standard");
        QTest::addColumn<unsigned>("rate");
        QTest::addColumn<QString>("how");

        // how selects the path: a setter on the open port, a batch on the open port, or a custom
        // rate found on the line at opening.
        QTest::newRow("256000 then 9600, setter") << br256000 << br9600 << 9600u << "setter";
        QTest::newRow("256000 then 9600, batch") << br256000 << br9600 << 9600u << "batch";
        QTest::newRow("128000 then 115200, setter") << br128000 << br115200 << 115200u << "setter";
        QTest::newRow("256000 left by another program, opened at 9600")
            << br256000 << br9600 << 9600u << "found";
        QTest::newRow("14400 left by another program, opened at 300")
            << br14400 << br300 << 300u << "found";
    }

    void aStandardRateAfterACustomOneSetsBothSpeeds()
    {
        QFETCH(TBaudRate, custom);
        QFETCH(TBaudRate, standard);
        QFETCH(unsigned, rate);
        QFETCH(QString, how);

        Pty pty;
        TComPort port;
        port.SetPort(pty.path());
        // found: another program left the custom rate; the port opens with a standard one.
        if (how == "found") {
            // Written as the kernel encodes an arbitrary rate in both speed fields:
            // BOTHER (CBAUDEX's value) in the output field and in the input field
            // (CIBAUD, the output field shifted by 16).
            KernelTermios left{};
            QCOMPARE(readKernelTermios(pty.master(), left), 0);
            left.cflag &= ~static_cast<unsigned>(CBAUD | CIBAUD);
            left.cflag |= CBAUDEX | (CBAUDEX << 16);
            left.ispeed = left.ospeed = baudRateValue(custom, 0);
            QCOMPARE(writeKernelTermios(pty.master(), left), 0);
            QCOMPARE(readKernelTermios(pty.master(), left), 0);
            // Confirms the pty holds the custom rate before the port opens.
            QCOMPARE(left.ispeed, baudRateValue(custom, 0));
            port.SetBaudRate(standard);
            port.SetConnected(true);
        } else {
            port.SetBaudRate(custom);
            port.SetConnected(true);
            // Opened at the custom rate, then switched to the standard one.
            choose(port, withRate(standard), how == "batch");
        }
        KernelTermios kernel{};
        QCOMPARE(readKernelTermios(pty.master(), kernel), 0);
        // Both kernel speeds must be the standard rate, the input speed included.
        QCOMPARE(kernel.ispeed, rate);
        QCOMPARE(kernel.ospeed, rate);
        // Tools built on <termios.h> see the rate through its constant.
        const termios tio = ttyState(pty);
        QCOMPARE(cfgetispeed(&tio), standardSpeed(rate));
        QCOMPARE(cfgetospeed(&tio), standardSpeed(rate));
        port.SetConnected(false);
    }

    void closingLeavesTheLineAsFound_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<TBaudRate>("rate");
        // how names the way the port lets go: a disconnect, the end of the port's scope, or a port
        // change in a batch while connected.
        QTest::newRow("disconnect") << "disconnect" << br9600;
        QTest::newRow("disconnect after a custom rate") << "disconnect" << br256000;
        QTest::newRow("destruction") << "destruction" << br115200;
        QTest::newRow("another port chosen in the dialog") << "port change" << br128000;
    }

    // Each line starts out hostile, as a terminal in cooked mode would be.
    void closingLeavesTheLineAsFound()
    {
        QFETCH(QString, how);
        QFETCH(TBaudRate, rate);

        // second matters only in the port-change row, where the open port moves to it.
        Pty first, second;
        first.makeHostile();
        second.makeHostile();
        const QString firstFound = lineState(first);
        const QString secondFound = lineState(second);
        {
            TComPort port;
            Receiver receiver;
            receiver.attach(port);
            port.SetPort(first.path());
            port.SetBaudRate(rate);
            port.SetConnected(true);
            // The port must have changed the line, or the later equality would prove nothing.
            QVERIFY(lineState(first) != firstFound);
            first.send("\x01");
            // A byte arriving shows the port is open and reading.
            QTRY_COMPARE(receiver.bytes, std::string("\x01"));
            if (how == "disconnect") {
                port.SetConnected(false);
            } else if (how == "port change") {
                // A new port inside a batch while connected: the port moves to the second pty and
                // stays connected.
                port.BeginUpdate();
                port.SetPort(second.path());
                port.EndUpdate();
                QVERIFY(port.Connected());
                // The first pty is put back as soon as the port leaves it.
                QCOMPARE(lineState(first), firstFound);
                QVERIFY(lineState(second) != secondFound);
            }
        }
        // After the scope the port is destroyed in every row; both ptys must read as found, the
        // second one too after the port-change row.
        QCOMPARE(lineState(first), firstFound);
        QCOMPARE(lineState(second), secondFound);
    }

    void lowLatencyWhereTheDriverAllowsIt_data()
    {
        QTest::addColumn<int>("refusal");
        QTest::newRow("supported") << 0;
        // ENOTTY stands for a driver without the setting, as with a pty.
        QTest::newRow("no such setting (pty)") << ENOTTY;
        QTest::newRow("refused value") << EINVAL;
        QTest::newRow("not permitted") << EPERM;
    }

    // Refused, it goes unmentioned and nothing else differs; taken, it lasts while
    // the port is open.
    void lowLatencyWhereTheDriverAllowsIt()
    {
        QFETCH(int, refusal);

        auto device = std::make_unique<FakeSerialDevice>();
        auto script = device->shared();
        // Only the low-latency step is refused; every other step succeeds.
        if (refusal != 0)
            script->refuse["setLowLatency"] = refusal;
        TComPort port(nullptr, std::move(device));
        // Whether low latency is refused or not, the connect itself must succeed.
        port.SetConnected(true);
        QVERIFY(port.Connected());
        // Low latency is on only when the driver took it.
        QCOMPARE(script->line.lowLatency, refusal == 0);
        // A refusal leaves the line settings at their defaults, with reads that return at once.
        QCOMPARE(script->line.settings, LineSettings{});
        QVERIFY(script->line.immediateReads);
        // The opening order is the same whether or not low latency was refused.
        QCOMPARE(script->calls,
                 (std::vector<std::string>{"open", "setQueueSizes", "saveLine", "applyLineSettings",
                                           "applyTimeouts", "setModemLines", "setLowLatency",
                                           "discardInput"}));
        // Confirming the dialog re-applies the line settings, not this.
        script->calls.clear();
        port.BeginUpdate();
        port.EndUpdate();
        // An empty batch on the open port makes no low-latency request.
        QVERIFY(std::find(script->calls.begin(), script->calls.end(), "setLowLatency") ==
                script->calls.end());
        port.SetConnected(false);
        // Disconnecting turns low latency off again.
        QVERIFY(!script->line.lowLatency);
    }

    // A pty has no serial flags: connecting to one goes without a word.
    void lowLatencyRefusedByAPtyIsSilent()
    {
        Pty pty;
        pty.makeHostile();
        // The found state must come back after disconnecting, even though low latency was refused.
        const QString found = lineState(pty);
        TComPort port;
        port.SetPort(pty.path());
        port.SetConnected(true);
        QVERIFY(port.Connected());
        port.SetConnected(false);
        QCOMPARE(lineState(pty), found);
    }

    void aBatchArrivesAsOneEventWithItsCount()
    {
        Pty pty;
        TComPort port;
        Receiver receiver;
        receiver.readAll = false; // the handler reads only what it applies
        receiver.attach(port);
        port.SetPort(pty.path());
        port.SetConnected(true);
        pty.send("\xFE\xFF\xFF");
        // Three bytes arriving together make one event with count 3; the handler reads only the
        // first.
        QTRY_COMPARE(receiver.counts, QList<int>{3});
        QCOMPARE(receiver.bytes, std::string("\xFE"));
        // Bytes left unread raise no further event until more arrive.
        QTest::qWait(100);
        QCOMPARE(receiver.counts, QList<int>{3});
        pty.send("\x7F");
        QTRY_COMPARE(receiver.counts.size(), 2);
        QCOMPARE(receiver.counts.last(), 3); // two left over plus the new one
    }

    void zeroBytesArriveIntact()
    {
        Pty pty;
        TComPort port;
        Receiver receiver;
        receiver.attach(port);
        port.SetPort(pty.path());
        port.SetConnected(true);
        // A thousand zero bytes check that nothing stops or drops at a zero byte; std::string
        // carries them by length.
        const std::string zeros(1000, '\0');
        pty.send(zeros);
        // QTRY waits until all 1000 have arrived, however many events that takes.
        QTRY_COMPARE(receiver.bytes.size(), zeros.size());
        QCOMPARE(receiver.bytes, zeros);
    }

    void bytesSentBeforeOpeningAreDiscarded()
    {
        Pty pty;
        // Three bytes written before any port opens the pty.
        pty.send("\x00\x00\x00");
        TComPort port;
        Receiver receiver;
        receiver.attach(port);
        port.SetPort(pty.path());
        port.SetConnected(true);
        pty.send("\xEE");
        // Only the byte sent after connecting arrives; the earlier three were thrown away on
        // opening, whose last step is discardInput.
        QTRY_COMPARE(receiver.bytes, std::string("\xEE"));
    }

    void theOpenPortIsExclusive()
    {
        Pty pty;
        TComPort first, second;
        first.SetPort(pty.path());
        second.SetPort(pty.path());
        // The first port holds the device; the second open of the same path is refused with
        // EWOULDBLOCK.
        first.SetConnected(true);
        // This process is the holder, and a program never names itself as one.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(pty.path() + heldByAnotherProgram));
        QCOMPARE(errorOf([&] { second.SetConnected(true); }),
                 QStringLiteral("Unable to open com port (win error code: %1)").arg(EWOULDBLOCK));
        QVERIFY(!second.Connected());
        // Once the first port closes, the second connects.
        first.SetConnected(false);
        second.SetConnected(true);
        QVERIFY(second.Connected());
    }

    void aPortLockedByAnotherProgramFails()
    {
        Pty pty;
        // An unrelated descriptor on the same pty takes an exclusive flock without waiting, the
        // lock the port is then refused against.
        const int other = ::open(pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        TComPort port;
        port.SetPort(pty.path());
        QTest::ignoreMessage(QtWarningMsg, qPrintable(pty.path() + heldByAnotherProgram));
        QCOMPARE(errorOf([&] { port.SetConnected(true); }),
                 QStringLiteral("Unable to open com port (win error code: %1)").arg(EWOULDBLOCK));
        ::close(other);
        // Closing that descriptor released the lock, so the port now connects.
        port.SetConnected(true);
        QVERIFY(port.Connected());
    }

    void aMissingDeviceFails()
    {
        TComPort port;
        port.SetPort(QStringLiteral("/dev/kestrafin-no-such-port"));
        // The warning only has to start with the hint; the rest is not checked.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "^/dev/kestrafin-no-such-port: no such device; check the name")));
        // Win error code 2 is ENOENT.
        QCOMPARE(errorOf([&] { port.SetConnected(true); }),
                 QStringLiteral("Unable to open com port (win error code: 2)"));
        QVERIFY(!port.Connected());
    }

    // A file name is bytes; whatever they are, they reach open() unchanged.
    void portNamesAreBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("/dev/ttyUSB0") << "/dev/ttyUSB0";
        // Valid UTF-8 is shown as its characters and every byte outside a valid sequence as a \xHH
        // escape, while bytes to name and back must return them unchanged.
        QTest::newRow("UTF-8") << QByteArray("/dev/pad-\xC3\xA9\xF0\x9F\x8E\xAE")
                               << QStringLiteral("/dev/pad-\u00E9\U0001F3AE");
        QTest::newRow("Latin-1 byte") << QByteArray("/dev/pad-\xE9") << "/dev/pad-\\xE9";
        QTest::newRow("lone 0xFF") << QByteArray("\xFF") << "\\xFF";
        QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF") << "a\\xC0\\xAF";
        QTest::newRow("cut short") << QByteArray("a\xE2\x82") << "a\\xE2\\x82";
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << "\\xED\\xA0\\x80";
        QTest::newRow("beyond U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80") << "\\xF4\\x90\\x80\\x80";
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

    void aPathThatIsNotUtf8Opens()
    {
        Pty pty;
        QTemporaryDir dir;
        // The link's last byte is not valid UTF-8, so the name only works if the port keeps it as
        // bytes.
        const QByteArray link = QFile::encodeName(dir.path()) + "/pad\xFF";
        TComPort port;
        port.SetPort(portNameFromBytes(link));
        // Before the link exists the error names the path as given.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(
                                                       dir.path() + "/pad\\xFF: no such device")));
        QCOMPARE(errorOf([&] { port.SetConnected(true); }),
                 QStringLiteral("Unable to open com port (win error code: 2)"));
        // With the link now pointing at the pty, the same name opens.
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
        QTest::addColumn<QStringList>("present"); // files under the device folder
        QTest::addColumn<QString>("hint");        // %1 stands for the device folder
        // Neither ttyS0, tty1 nor null counts as a serial device the hint lists, so the fallback
        // wording appears.
        QTest::newRow("none") << QStringList{"ttyS0", "tty1", "null"}
                              << "/dev/ttyUSB3: no such device; check the name, and that the pad "
                                 "is plugged in (no USB serial device is present)";
        // ttyACM and ttyUSB names come sorted, then the serial/by-id entries; ttyS0 is left out
        // again.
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
            // mkpath creates the serial/by-id folder for names that lie below it.
            QVERIFY(QDir(dev.path()).mkpath(QFileInfo(dev.filePath(name)).path()));
            QFile file(dev.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The second argument is the folder searched in place of the real device folder.
        QCOMPARE(missingDeviceHint(QStringLiteral("/dev/ttyUSB3"), dev.path()),
                 hint.replace(QStringLiteral("%1"), dev.path()));
    }

    void aHeldDeviceNamesItsHolder()
    {
        Pty pty;
        QProcess holder;
        // The child keeps the pty open as its standard input; sleeping for 60 s keeps it alive
        // well past the checks.
        holder.setStandardInputFile(pty.path());
        holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(holder.waitForStarted());
        // Until exec the child is still a copy of this test, under this test's name.
        QTRY_COMPARE(findDeviceHolder(pty.path()).program, QStringLiteral("sleep"));
        QCOMPARE(findDeviceHolder(pty.path()).pid, static_cast<pid_t>(holder.processId()));
        QCOMPARE(heldDeviceHint(pty.path()),
                 QStringLiteral("%1 is in use by sleep (pid %2); close that program and connect "
                                "again")
                     .arg(pty.path())
                     .arg(holder.processId()));
        holder.kill();
        holder.waitForFinished();
        // With the child gone only this process holds the pty, and it never names itself, so the
        // generic wording returns.
        QTRY_COMPARE(heldDeviceHint(pty.path()), pty.path() + heldByAnotherProgram);
    }

    void refusalsOnOpening_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closedAgain");
        QTest::addColumn<QString>("hint");     // a pattern; empty: the error carries none
        QTest::addColumn<QString>("terminal"); // the line on stderr, a pattern; empty: none

        const QString missing = QStringLiteral("^/dev/ttyS7: no such device; check the name");
        const QString held = QRegularExpression::escape("/dev/ttyS7" + heldByAnotherProgram);
        // Each win error code is the errno number: ENOENT 2, ENXIO 6, EBUSY 16, EWOULDBLOCK 11,
        // EACCES 13, EIO 5.
        QTest::newRow("no such file")
            << "open" << ENOENT << "Unable to open com port (win error code: 2)" << false << missing
            << missing;
        QTest::newRow("no hardware behind a legacy port")
            << "open" << ENXIO << "Unable to open com port (win error code: 6)" << false << missing
            << missing;
        QTest::newRow("opened exclusively elsewhere")
            << "open" << EBUSY << "Unable to open com port (win error code: 16)" << false << held
            << held;
        // A lock held elsewhere gets the same hint as an exclusive open elsewhere: the device is
        // held.
        QTest::newRow("locked elsewhere")
            << "open" << EWOULDBLOCK << "Unable to open com port (win error code: 11)" << false
            << held << held;
        const QString permission = QRegularExpression::escape(
            "/dev/ttyS7: permission denied; join the group that owns the device (sudo "
            "usermod -aG dialout $USER) and log in again");
        QTest::newRow("permission")
            << "open" << EACCES << "Unable to open com port (win error code: 13)" << false
            << permission << permission;
        QTest::newRow("other failure to open")
            << "open" << EIO << "Unable to open com port (win error code: 5)" << false << QString()
            << "^/dev/ttyS7: cannot open: Input/output error$";
        // Failures after the open close the device again; a failed open leaves nothing to close.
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
        QFETCH(QString, step);
        QFETCH(int, error);
        QFETCH(QString, message);
        QFETCH(bool, closedAgain);
        QFETCH(QString, hint);
        QFETCH(QString, terminal);

        auto device = std::make_unique<FakeSerialDevice>();
        auto script = device->shared();
        script->refuse[step.toStdString()] = error;
        TComPort port(nullptr, std::move(device));
        // terminal is the pattern of the warning expected on the message handler; none expected
        // means any warning fails the test.
        if (!terminal.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(terminal));
        QString carried;
        QCOMPARE(errorOf([&] {
                     try {
                         port.SetConnected(true);
                     } catch (const EComPort& e) {
                         // The hint is taken from the exception and it is thrown on, so errorOf
                         // still sees the message.
                         carried = QString::fromStdString(e.hint());
                         throw;
                     }
                 }),
                 message);
        // An empty pattern demands that the exception carry no hint at all.
        if (hint.isEmpty())
            QCOMPARE(carried, QString());
        else
            QVERIFY2(QRegularExpression(hint).match(carried).hasMatch(), qPrintable(carried));
        // Every refusal on opening leaves the port closed.
        QVERIFY(!port.Connected());
        const auto& calls = script->calls;
        // closedAgain is read from whether close is the fake's last recorded call.
        QCOMPARE(!calls.empty() && calls.back() == "close", closedAgain);
    }

    void openingAppliesTheStepsInOrder()
    {
        auto device = std::make_unique<FakeSerialDevice>();
        auto script = device->shared();
        TComPort port(nullptr, std::move(device));
        port.SetConnected(true);
        QCOMPARE(script->calls,
                 (std::vector<std::string>{"open", "setQueueSizes", "saveLine", "applyLineSettings",
                                           "applyTimeouts", "setModemLines", "setLowLatency",
                                           "discardInput"}));
        // With no port set the device path is /dev/ttyS7, the path of COM8.
        QCOMPARE(script->openedPath, std::string("/dev/ttyS7"));
        port.SetConnected(false);
    }

    void aRefusedPurgeKeepsThePortOpen()
    {
        auto device = std::make_unique<FakeSerialDevice>();
        FakeSerialDevice* fake = device.get();
        auto script = device->shared();
        TComPort port(nullptr, std::move(device));
        Receiver receiver;
        receiver.attach(port);
        port.SetConnected(true);
        // Purging is refused with EBUSY, so disconnecting fails with error 16.
        script->refuse["purge"] = EBUSY;
        QCOMPARE(errorOf([&] { port.SetConnected(false); }),
                 QStringLiteral("PurgeComm function failed (win error code: 16)"));
        // A failed disconnect keeps the port connected.
        QVERIFY(port.Connected());
        // Samples still arrive.
        fake->feed("\x42");
        QTRY_COMPARE(receiver.bytes, std::string("\x42"));
        // With the refusal gone the disconnect goes through.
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
        script->calls.clear();
        port.SetBaudRate(br115200);
        // applied records each line-settings request, the last being this change.
        QCOMPARE(script->applied.back().BaudRate, br115200);
        // Applied in place, without closing the device.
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
        fake->feed("\xFE");
        // The event loop has not run yet: the bytes are waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QVERIFY(receiver.bytes.empty());
        port.SetConnected(false);
        // Disconnecting delivered the waiting byte itself, before it returned.
        QCOMPARE(receiver.bytes, std::string("\xFE"));
        QCoreApplication::processEvents();
        // Running the event loop afterwards adds no second event for the same byte.
        QCOMPARE(receiver.counts.size(), 1);
    }

    void destroyingDropsWaitingBytes()
    {
        auto device = std::make_unique<FakeSerialDevice>();
        FakeSerialDevice* fake = device.get();
        Receiver receiver;
        {
            TComPort port(nullptr, std::move(device));
            receiver.attach(port);
            port.SetConnected(true);
            fake->feed("\xFE");
            // The byte is left waiting while the port goes out of scope.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Even with the event loop run, a destroyed port raises no event.
        QCoreApplication::processEvents();
        QVERIFY(receiver.counts.isEmpty());
    }

    void aFailingHandlerStopsSamplesWithoutSpinning()
    {
        auto device = std::make_unique<FakeSerialDevice>();
        FakeSerialDevice* fake = device.get();
        auto script = device->shared();
        TComPort port(nullptr, std::move(device));
        QSignalSpy lost(&port, &TComPort::lineLost);
        QSignalSpy stopped(&port, &TComPort::samplingStopped);
        int calls = 0;
        // Counts events and reads everything each event reports.
        port.OnRxChar = [&](QObject*, int count) {
            ++calls;
            std::string s;
            port.ReadStr(s, count);
        };
        port.SetConnected(true);
        // From here every read fails with EIO, error code 5.
        script->refuse["read"] = EIO;
        QTest::ignoreMessage(QtWarningMsg, "/dev/ttyS7: Unable to read from com port (win error "
                                           "code: 5); no more pad input until you reconnect");
        fake->feed("\xFE");
        // One read failure gives one lineLost and one samplingStopped.
        QTRY_COMPARE(lost.size(), 1);
        QCOMPARE(stopped.size(), 1);
        // lineLost's second argument carries the message.
        QVERIFY(lost.first().at(1).toString().contains("Unable to read from com port"));
        // More bytes after the failure must not wake the handler.
        fake->feed("\xFE");
        QTest::qWait(100);
        QCOMPARE(calls, 1); // no further event until the next connect
        QVERIFY(port.Connected());
        // The port still counts as connected and disconnects normally.
        port.SetConnected(false); // still succeeds
        QVERIFY(!port.Connected());
    }

    void anUnpluggedPtyStopsSamples()
    {
        auto pty = std::make_unique<Pty>();
        TComPort port;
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
        // Unplugging hangs up the line under the open port.
        pty->unplug();
        QTRY_COMPARE(lost.size(), 1);
        // lineLost's first argument is the device path.
        QCOMPARE(lost.first().at(0).toString(), path);

        // Nothing runs any more: the process's CPU time stays flat.
        timespec before{}, after{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
        // Under 0.1 s of CPU over a 1 s wait shows the port is not polling the dead line in a
        // loop.
        QTest::qWait(1000);
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
        const double used =
            double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) / 1e9;
        QVERIFY2(used < 0.1, qPrintable(QString::number(used)));

        // Disconnecting after a hang-up still succeeds.
        port.SetConnected(false);
        QVERIFY(!port.Connected());
        Pty again;
        // The same port object connects to a fresh pty; the receiver keeps its earlier byte, so
        // the new one is appended.
        port.SetPort(again.path());
        port.SetConnected(true);
        again.send("\x7F");
        QTRY_COMPARE(receiver.bytes, std::string("\xFE\x7F"));
        port.SetConnected(false);
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because the Q_OBJECT class lives in this file.
QTEST_MAIN(ComPortTest)
#include "tst_ComPort.moc"
