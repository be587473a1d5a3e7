// SPDX-License-Identifier: MIT
#include "fixtures/serial/FakeSerialDevice.h"
#include "fixtures/serial/PortReceiver.h"
#include "serial/EComPort.h"
#include "serial/PortName.h"
#include "serial/TComPort.h"
#include "serial/linux/KernelTermios.h"
#include "serial/linux/TermiosSettings.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/file.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// Registers both types so that addColumn and QFETCH can carry them as data-row values.
Q_DECLARE_METATYPE(LineSettings)
Q_DECLARE_METATYPE(TBaudRate)

namespace {

// The struct is value-initialised and the tcgetattr result is not checked, so callers get either
// the pty's current state or all-zero fields.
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
    // Flags are written in octal and control characters in hex, each followed by a space, so two
    // states compare equal exactly when every field matches, the kernel speeds included.
    const termios tio = ttyState(pty);
    KernelTermios kernel{};
    // When the kernel speeds cannot be read the whole state collapses to "unreadable", so two
    // unreadable reads compare equal.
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
    // In batch mode the five setters sit between BeginUpdate and EndUpdate. Outside a batch each
    // setter acts on its own, so on an open port a refused value raises its error from that
    // setter, which the errorOf calls below catch.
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
    // Starts from the defaults and changes the rate, the stop bits and both XON/XOFF directions,
    // so a port that fell back to the defaults instead of these settings would show it.
    LineSettings s;
    s.BaudRate = br57600;
    s.StopBits = sbTwoStopBits;
    s.FlowControl.XonXoffIn = s.FlowControl.XonXoffOut = true;
    return s;
}();

LineSettings withRate(TBaudRate rate)
{
    // Default settings with only the rate changed, so a refusal can come from nothing but the rate
    // or what follows from it.
    LineSettings s;
    s.BaudRate = rate;
    return s;
}

} // namespace

class LineSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so any warning the port emits that a test does not expect
    // fails that test; the silent low-latency tests depend on this.
    void init() { failOnUnexpectedWarnings(); }

    void lineSettingsReachTheTty_data()
    {
        QTest::addColumn<LineSettings>("settings");
        QTest::addColumn<unsigned>("rate");
        QTest::addColumn<unsigned>("cflags"); // CSIZE CSTOPB PARENB PARODD CMSPAR CRTSCTS
        QTest::addColumn<unsigned>("iflags"); // IXON IXOFF
        // A pseudo-terminal keeps 8 data bits and no parity whatever it is told; there
        // the port must refuse instead of running on settings the user did not choose.
        QTest::addColumn<bool>("ptyHolds");

        // Every row changes one field of this default-constructed value, so the expected flags
        // differ from the defaults only by that field.
        const LineSettings base;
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
        // Each rate row expects 8 data bits, no parity, no software flow control, and a pty that
        // accepts it, since a pty takes any rate.
        for (const auto& r : rates) {
            LineSettings s = base;
            s.BaudRate = r.rate;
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
            // Only the 8-bit row holds on a pty; 5, 6 and 7 bits must make the connect fail.
            QTest::addRow("data bits %s", d.name)
                << s << 9600u << d.size << 0u << (d.bits == dbEight);
        }
        LineSettings two = base;
        two.StopBits = sbTwoStopBits;
        QTest::newRow("stop bits 2") << two << 9600u << unsigned(CS8 | CSTOPB) << 0u << true;
        LineSettings oneHalf = base;
        oneHalf.StopBits = sbOne5StopBits;
        oneHalf.DataBits = dbFive;
        // termios has no separate 1.5 stop-bit flag, so it is expected as CSTOPB together with
        // CS5. A pty keeps 8 bits, so this row is refused.
        QTest::newRow("stop bits 1.5 with 5 data bits")
            << oneHalf << 9600u << unsigned(CS5 | CSTOPB) << 0u << false;

        // Mark and space parity are stick parity: CMSPAR plus PARENB, with PARODD marking mark
        // parity. Only the None row holds on a pty.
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
        // RTS handshake and CTS output flow together are what the port turns into the single
        // CRTSCTS flag.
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
        // Output-only XON/XOFF sets IXON alone, the flag that makes the line obey XON and XOFF
        // from the other end, while IXOFF is what sends them.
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
        // Every flag set here is one the port must clear: canonical mode, echo, signals, CR
        // translation, parity marking and a 7-bit parity line with RTS/CTS and two stop bits. Any
        // expected bit that reads back right was therefore written by composeLineSettings.
        asked.c_lflag = ICANON | ECHO | ISIG;
        asked.c_iflag = ICRNL | INPCK | PARMRK | IXON | IXOFF;
        asked.c_oflag = OPOST;
        asked.c_cflag = CS7 | PARENB | CRTSCTS | CSTOPB;
        // The composition is checked first on its own, with no device, where 0 means the settings
        // could be expressed.
        QCOMPARE(composeLineSettings(settings, asked), 0);
        QCOMPARE(unsigned(asked.c_cflag & kCheckedCflags), cflags);
        QCOMPARE(unsigned(asked.c_iflag & kCheckedIflags), iflags);
        QCOMPARE(asked.c_lflag & (ICANON | ECHO | ISIG), tcflag_t{0});

        Pty pty;
        QVERIFY(pty.ok());
        // Hostile state is set before the port opens, so each value read back afterwards can only
        // come from the port.
        pty.makeHostile();
        TComPort port;
        port.SetPort(pty.path());
        port.SetBaudRate(settings.BaudRate);
        port.SetDataBits(settings.DataBits);
        port.SetStopBits(settings.StopBits);
        port.SetParity(settings.Parity);
        port.SetFlowControl(settings.FlowControl);
        if (!ptyHolds) {
            // Errno 22 is EINVAL on Linux. The refusal surfaces as the text errorOf captures, and
            // the port must stay closed afterwards.
            QCOMPARE(errorOf([&] { port.SetConnected(true); }),
                     QStringLiteral("SetCommState function failed (win error code: 22)"));
            QVERIFY(!port.Connected());
            return;
        }
        port.SetConnected(true);

        const termios tio = ttyState(pty);
        // Only the bits the data rows state are compared; other cflag bits, such as the speed
        // fields, are checked separately.
        const tcflag_t checked = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
        QCOMPARE(unsigned(tio.c_cflag & checked), cflags);
        QCOMPARE(unsigned(tio.c_iflag & (IXON | IXOFF)), iflags);
        // CREAD turns the receiver on and CLOCAL ignores the modem-control lines; every accepted
        // row needs both, whatever its settings.
        QVERIFY(tio.c_cflag & CREAD);
        QVERIFY(tio.c_cflag & CLOCAL);
        KernelTermios kernel{};
        // The speeds are read through the kernel struct because rates such as 14400, 56000, 128000
        // and 256000 have no termios constant and show up only as numbers there.
        QCOMPARE(readKernelTermios(pty.master(), kernel), 0);
        QCOMPARE(kernel.ispeed, rate);
        QCOMPARE(kernel.ospeed, rate);
        // Raw binary, reads that return at once.
        QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t{0});
        QCOMPARE(tio.c_iflag & (ICRNL | INPCK | ISTRIP | PARMRK | IGNPAR), tcflag_t{0});
        QCOMPARE(tio.c_oflag & OPOST, tcflag_t{0});
        // VMIN 0 and VTIME 0 make a read return at once with whatever is buffered, even nothing.
        QCOMPARE(int(tio.c_cc[VMIN]), 0);
        QCOMPARE(int(tio.c_cc[VTIME]), 0);
        port.SetConnected(false);
    }

    void oneAndAHalfStopBitsNeedFiveDataBits()
    {
        // Data bits stay at the default, so 1.5 stop bits meet a word size other than 5 and must
        // be refused at connect time; on a closed port the setter accepts the value.
        Pty pty;
        TComPort port;
        port.SetPort(pty.path());
        port.SetStopBits(sbOne5StopBits);
        QCOMPARE(errorOf([&] { port.SetConnected(true); }),
                 QStringLiteral("SetCommState function failed (win error code: 22)"));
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
        // A rate, 1.5 stop bits with 5 data bits, mark parity and hardware flow, all requested at
        // once.
        everything.BaudRate = br256000;
        everything.DataBits = dbFive;
        everything.StopBits = sbOne5StopBits;
        everything.Parity = prMark;
        everything.FlowControl.ControlRTS = rtsHandshake;
        everything.FlowControl.OutCTSFlow = true;
        LineSettings even = withRate(br115200);
        even.Parity = prEven;
        LineSettings noDriverRuns = withRate(br128000);
        // 1.5 stop bits with the default data bits is refused before the driver is asked, so the
        // line has nothing to undo and the port must still leave its settings as they ran.
        noDriverRuns.StopBits = sbOne5StopBits; // refused before the driver is asked

        // Set alone on the open port, from the settings it runs.
        LineSettings sixBits = kRunning;
        // Built from kRunning so that the refused setter is the only change from what the open
        // port runs.
        sixBits.DataBits = dbSix;
        LineSettings space = kRunning;
        space.Parity = prSpace;

        // Open rows apply the change to a running port; closed rows store it and meet the refusal
        // only when connecting.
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
            // Open rows first connect with kRunning, so "before" is the state the port itself set,
            // not the hostile one.
            choose(port, kRunning, false);
            port.SetConnected(true);
        }
        const QString before = lineState(pty);

        // On a closed port the setters only store values and must not throw, so they run outside
        // errorOf.
        if (!connected)
            choose(port, refused, batch);
        QCOMPARE(errorOf([&] {
                     if (connected)
                         choose(port, refused, batch);
                     else
                         port.SetConnected(true);
                 }),
                 QStringLiteral("SetCommState function failed (win error code: 22)"));
        // The state string includes the kernel speeds, so a rate taken before the refusal and
        // never restored would show here.
        QCOMPARE(lineState(pty), before);
        QCOMPARE(port.Connected(), connected);
        if (!connected) {
            // Nothing runs them; they wait in the dialog for the user to change them.
            QCOMPARE(port.Settings(), refused);
            return;
        }
        // On an open port the visible settings roll back to those the line runs, whereas a closed
        // port keeps the refused ones.
        QCOMPARE(port.Settings(), kRunning);
        pty.send("\x5A");
        // QTRY_COMPARE spins the event loop until the byte arrives or it times out, proving the
        // reader survived the refusal.
        QTRY_COMPARE(receiver.bytes, std::string("\x5A"));
        port.SetConnected(false);
        // Reconnecting applies kRunning again and must give the same line state as the first
        // connect.
        port.SetConnected(true);
        QCOMPARE(lineState(pty), before);
        port.SetConnected(false);
    }

    void aRefusalTakenInPartIsUndone_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("batch");

        const QString settings = "SetCommState function failed (win error code: 22)";
        const QString timeouts = "SetCommTimeouts failed (win error code: 5)";
        // The errors match the codes in the messages: EINVAL is 22 and EIO is 5 on Linux.
        QTest::newRow("line settings, batch") << "applyLineSettings" << EINVAL << settings << true;
        QTest::newRow("line settings, setter")
            << "applyLineSettings" << EINVAL << settings << false;
        // Time-outs are applied after the line settings, so when they fail the new settings are
        // already on the line and must be undone.
        QTest::newRow("time-outs after the settings took, batch")
            << "applyTimeouts" << EIO << timeouts << true;
        QTest::newRow("time-outs after the settings took, setter")
            << "applyTimeouts" << EIO << timeouts << false;
    }

    // Drivers that change part of a request before refusing it, which a pty cannot
    // be made to do on demand.
    void aRefusalTakenInPartIsUndone()
    {
        QFETCH(QString, call);
        QFETCH(int, error);
        QFETCH(QString, message);
        QFETCH(bool, batch);

        auto device = std::make_unique<FakeSerialDevice>();
        // The script is shared with the device, so the test can still steer and inspect it after
        // the device is moved into the port.
        auto script = device->shared();
        TComPort port(nullptr, std::move(device));
        choose(port, kRunning, false);
        port.SetConnected(true);
        // The line as the fake device holds it while running kRunning, copied so the later
        // comparison sees any change.
        const FakeSerialDevice::Script::Line before = script->line;
        QCOMPARE(before.settings, kRunning);

        // Each scripted refusal now changes the line before it reports the error, as some drivers
        // do.
        script->refusalsTakePart = true;
        script->refuse[call.toStdString()] = error;
        QCOMPARE(errorOf([&] { choose(port, withRate(br38400), batch); }), message);
        // Equality with the saved line means the port put back everything the partial refusal had
        // changed.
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

        QTest::newRow("256000 then 9600, setter") << br256000 << br9600 << 9600u << "setter";
        QTest::newRow("256000 then 9600, batch") << br256000 << br9600 << 9600u << "batch";
        QTest::newRow("128000 then 115200, setter") << br128000 << br115200 << 115200u << "setter";
        // These rows start from a custom rate left in the kernel by someone else, rather than from
        // one this port set.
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
            // Read back to confirm the pty kept the custom rate, so the final check proves the
            // port replaced it.
            QCOMPARE(readKernelTermios(pty.master(), left), 0);
            QCOMPARE(left.ispeed, baudRateValue(custom, 0));
            port.SetBaudRate(standard);
            port.SetConnected(true);
        } else {
            port.SetBaudRate(custom);
            port.SetConnected(true);
            // The standard rate comes after the port opened at a custom one, either through the
            // setter or through a batch.
            choose(port, withRate(standard), how == "batch");
        }
        KernelTermios kernel{};
        QCOMPARE(readKernelTermios(pty.master(), kernel), 0);
        QCOMPARE(kernel.ispeed, rate);
        QCOMPARE(kernel.ospeed, rate);
        // Tools built on <termios.h> see the rate through its constant.
        const termios tio = ttyState(pty);
        // If the port left the arbitrary-rate marker in either speed field, these calls would not
        // return the rate's standard constant.
        QCOMPARE(cfgetispeed(&tio), standardSpeed(rate));
        QCOMPARE(cfgetospeed(&tio), standardSpeed(rate));
        port.SetConnected(false);
    }

    void closingLeavesTheLineAsFound_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<TBaudRate>("rate");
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

        // Two lines, the second used only when the dialog switches ports, and for every other row
        // a check that it was never touched.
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
            // The port must have changed the first line; otherwise restoring it would prove
            // nothing.
            QVERIFY(lineState(first) != firstFound);
            first.send("\x01");
            QTRY_COMPARE(receiver.bytes, std::string("\x01"));
            // The destruction row does nothing here and relies on the port leaving scope at the
            // closing brace.
            if (how == "disconnect") {
                port.SetConnected(false);
            } else if (how == "port change") {
                // Changing the port inside a batch moves the connection: the first line is
                // restored at once and the second is configured.
                port.BeginUpdate();
                port.SetPort(second.path());
                port.EndUpdate();
                QVERIFY(port.Connected());
                QCOMPARE(lineState(first), firstFound);
                QVERIFY(lineState(second) != secondFound);
            }
        }
        // The port is destroyed by now, so both lines must read exactly as found, whichever row
        // ran.
        QCOMPARE(lineState(first), firstFound);
        QCOMPARE(lineState(second), secondFound);
    }

    void lowLatencyWhereTheDriverAllowsIt_data()
    {
        // Zero means the fake driver takes low latency; each other value is the errno it refuses
        // with.
        QTest::addColumn<int>("refusal");
        QTest::newRow("supported") << 0;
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
        if (refusal != 0)
            script->refuse["setLowLatency"] = refusal;
        TComPort port(nullptr, std::move(device));
        port.SetConnected(true);
        QVERIFY(port.Connected());
        // Low latency is on only when the driver took it, and the line settings stay the defaults
        // either way.
        QCOMPARE(script->line.lowLatency, refusal == 0);
        QCOMPARE(script->line.settings, LineSettings{});
        QVERIFY(script->line.immediateReads);
        // This is the full order on connect: the line is saved before anything is applied, so
        // closing can restore it, low latency is tried last among the settings, and pending input
        // is discarded at the end.
        QCOMPARE(script->calls,
                 (std::vector<std::string>{"open", "setQueueSizes", "saveLine", "applyLineSettings",
                                           "applyTimeouts", "setModemLines", "setLowLatency",
                                           "discardInput"}));
        // Confirming the dialog re-applies the line settings, not this.
        script->calls.clear();
        // An empty batch is what confirming the dialog does.
        port.BeginUpdate();
        port.EndUpdate();
        QVERIFY(std::find(script->calls.begin(), script->calls.end(), "setLowLatency") ==
                script->calls.end());
        port.SetConnected(false);
        // Disconnecting clears low latency along with the rest of the restored line.
        QVERIFY(!script->line.lowLatency);
    }

    // A pty has no serial flags: connecting to one goes without a word.
    void lowLatencyRefusedByAPtyIsSilent()
    {
        Pty pty;
        pty.makeHostile();
        const QString found = lineState(pty);
        TComPort port;
        port.SetPort(pty.path());
        port.SetConnected(true);
        QVERIFY(port.Connected());
        port.SetConnected(false);
        // A warning about the refused low latency would fail this test through init, and the line
        // must still be left as found.
        QCOMPARE(lineState(pty), found);
    }
};

QTEST_MAIN(LineSettingsTest)
#include "tst_LineSettings.moc"
