// SPDX-License-Identifier: MIT
#include "app/ConnectionControl.h"
#include "app/Unit1.h"
#include "fixtures/pad/RecordingKeyboard.h"
#include "fixtures/serial/FakeSerialDevice.h"
#include "serial/EComPort.h"
#include "serial/PortName.h"
#include "serial/SerialPortList.h"
#include "serial/TComPort.h"
#include "setup/PortMessages.h"
#include "setup/TComSetupFrm.h"
#include "support/StrictWarnings.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A /sys/class/tty look-alike: each entry a folder, "device" where hardware is behind
// it, and "type" for the legacy ttyS slots.
struct FakeSysfs
{
    // Lives as long as the object, and each entry is created below it.
    QTemporaryDir dir;

    // Each entry is a folder. device adds a device subfolder, and type writes a type file with the
    // text given. In the tests, a ttyS slot with type "0\n" is left out of the list and one with
    // "4\n" is kept.
    void add(const QString& name, bool device, const char* type = nullptr)
    {
        QDir(dir.path()).mkpath(name);
        if (device)
            QDir(dir.path()).mkpath(name + "/device");
        if (type) {
            QFile f(dir.path() + '/' + name + "/type");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(type);
        }
    }
};

// Ports known only by their paths, as on a machine with no USB serial device.
QList<SerialPort> plain(const QStringList& paths)
{
    // Each port carries only its path; the second member is left empty.
    QList<SerialPort> ports;
    for (const QString& path : paths)
        ports.append({path, {}});
    return ports;
}

// Keeps only the paths, so lists can be compared without the stable-name part.
QStringList paths(const QList<SerialPort>& ports)
{
    QStringList list;
    for (const SerialPort& port : ports)
        list << port.path;
    return list;
}

// A port open on a fake device that the test reads back, saying on the terminal what
// happens to it as the program does.
struct OpenFakePort
{
    // Connects at once, so each test starting from it has an open port, with the opening calls
    // already in the script. Tests clear those before acting.
    OpenFakePort()
    {
        new PortMessages(port);
        port.SetConnected(true);
    }
    // Declared before port so that it is constructed first. port's initializer then assigns it
    // through held(); in the other order, script's own initialization would wipe that assignment.
    std::shared_ptr<FakeSerialDevice::Script> script;
    TComPort port{nullptr, held(script)};

private:
    // Hands the device to the port and leaves a shared handle on its script with the caller.
    static std::unique_ptr<FakeSerialDevice> held(std::shared_ptr<FakeSerialDevice::Script>& script)
    {
        auto device = std::make_unique<FakeSerialDevice>();
        script = device->shared();
        return device;
    }
};

// udev's folder of stable names, with the device nodes its links point at.
struct FakeById
{
    QTemporaryDir dir;
    QString folder() const { return dir.path() + "/by-id"; }
    QString node(const QString& name) const { return dir.path() + "/dev/" + name; }
    QString link(const QString& name) const { return folder() + '/' + name; }

    // Creates an empty regular file as the device node and a symbolic link to it in by-id. Several
    // link names may point at one node.
    void add(const QString& linkName, const QString& kernelName)
    {
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(QDir().mkpath(dir.path() + "/dev"));
        QFile node(this->node(kernelName));
        QVERIFY(node.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(this->node(kernelName), link(linkName)));
    }
};

QStringList entries(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// Returns null when the dialog has no combo box of that name; listsAndDefaults checks for that.
QComboBox* list(QDialog* dialog, const char* name)
{
    return dialog->findChild<QComboBox*>(name);
}

// Runs action on the setup dialog once it is showing.
void whenDialogShows(std::function<void(TComSetupFrm*)> action)
{
    // Must be called before the call that opens the dialog, since that call blocks. Until a
    // TComSetupFrm is the active modal widget, it requeues itself with no delay, then runs action
    // once.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<TComSetupFrm*>(QApplication::activeModalWidget());
        if (!dialog) {
            whenDialogShows(action);
            return;
        }
        action(dialog);
    });
}

} // namespace

class SetupDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    // Only entries with a device folder become /dev paths, and ttyS slots only with a nonzero
    // type. The list is sorted as text ignoring case, so ttyacm1 comes first and ttyACM10 comes
    // before ttyACM2. A missing by-id folder leaves every port under its kernel path.
    void portsComeFromTheKernelsList()
    {
        FakeSysfs sys;
        sys.add("ttyS0", true, "4\n");
        sys.add("ttyS1", true, "0\n"); // a slot with no UART
        sys.add("ttyUSB0", true);
        sys.add("ttyACM2", true);
        sys.add("ttyACM10", true);
        sys.add("ttyAMA0", true);
        sys.add("ttyacm1", true);
        sys.add("tty0", false); // a virtual console
        sys.add("console", false);
        QCOMPARE(paths(listSerialPorts(sys.dir.path(), sys.dir.path() + "/no-by-id")),
                 (QStringList{"/dev/ttyacm1", "/dev/ttyACM10", "/dev/ttyACM2", "/dev/ttyAMA0",
                              "/dev/ttyS0", "/dev/ttyUSB0"}));
    }

    // A device with a by-id link is listed once, by the link, with its kernel name. Of two links
    // to one device, the one that sorts first is kept and the one starting usb-Zz is dropped. A
    // link to a device the kernel does not list is ignored. Devices with no link keep their /dev
    // path.
    void usbDevicesAppearOnceByTheirStableNames()
    {
        FakeSysfs sys;
        sys.add("ttyS0", true, "4\n");
        sys.add("ttyUSB0", true);
        sys.add("ttyUSB1", true); // no link: udev has not named it, or cannot
        sys.add("ttyACM0", true);
        FakeById byId;
        byId.add("usb-FTDI_FT232R_A1B2-if00-port0", "ttyUSB0");
        byId.add("usb-Arduino_Uno_85736-if00", "ttyACM0");
        byId.add("usb-Zz_Second_Name-if00", "ttyACM0");     // a device with two names
        byId.add("usb-Gone_Adapter-if00-port0", "ttyUSB9"); // the kernel lists no such device
        QCOMPARE(listSerialPorts(sys.dir.path(), byId.folder()),
                 (QList<SerialPort>{{"/dev/ttyS0", {}},
                                    {"/dev/ttyUSB1", {}},
                                    {byId.link("usb-Arduino_Uno_85736-if00"), "ttyACM0"},
                                    {byId.link("usb-FTDI_FT232R_A1B2-if00-port0"), "ttyUSB0"}}));
    }

    // The current port is found by its own name first, else by the device it leads
    // to; confirming the dialog on it keeps the name the user gave.
    void theCurrentPortIsFoundByNameOrDevice_data()
    {
        QTest::addColumn<QString>("current"); // "@" stands for the fake folder
        QTest::addColumn<QString>("selected");
        QTest::newRow("stable name") << "@/by-id/usb-FTDI_FT232R_A1B2-if00-port0"
                                     << "@/by-id/usb-FTDI_FT232R_A1B2-if00-port0 (ttyUSB0)";
        QTest::newRow("kernel path of a named device")
            << "@/dev/ttyUSB0"
            << "@/by-id/usb-FTDI_FT232R_A1B2-if00-port0 (ttyUSB0)";
        QTest::newRow("another link to the device")
            << "@/other-link"
            << "@/by-id/usb-FTDI_FT232R_A1B2-if00-port0 (ttyUSB0)";
        // The legacy name COM1 selects /dev/ttyS0.
        QTest::newRow("legacy name") << "COM1"
                                     << "/dev/ttyS0";
        // A port that matches nothing leaves the list with no selection, so its text is empty.
        QTest::newRow("unlisted") << "@/dev/ttyUSB7" << QString();
    }

    // The dialog selects the current port by its name or by the device it resolves to. While the
    // user leaves the choice alone, chosenPort is empty and applyTo keeps the name exactly as
    // given, for example a /dev path rather than the by-id link shown.
    void theCurrentPortIsFoundByNameOrDevice()
    {
        QFETCH(QString, current);
        QFETCH(QString, selected);
        FakeSysfs sys;
        sys.add("ttyS0", true, "4\n");
        sys.add("ttyUSB0", true);
        FakeById byId;
        byId.add("usb-FTDI_FT232R_A1B2-if00-port0", "ttyUSB0");
        // A second link to the same node, outside by-id, so only resolving the link can match it
        // to the listed device.
        QVERIFY(QFile::link(byId.node("ttyUSB0"), byId.dir.path() + "/other-link"));
        current.replace('@', byId.dir.path());
        selected.replace('@', byId.dir.path());

        TComSetupFrm dialog(listSerialPorts(sys.dir.path(), byId.folder()), current,
                            LineSettings{});
        QCOMPARE(list(&dialog, "Combo1")->currentText(), selected);
        QVERIFY(dialog.chosenPort().isEmpty());
        TComPort port(nullptr, std::make_unique<FakeSerialDevice>());
        new PortMessages(port);
        port.SetPort(current);
        dialog.applyTo(port);
        QCOMPARE(port.Port(), current);
    }

    void choosingAStableNameHandsThePortItsPath()
    {
        FakeSysfs sys;
        sys.add("ttyS0", true, "4\n");
        sys.add("ttyACM0", true);
        FakeById byId;
        byId.add("usb-Arduino_Uno_85736-if00", "ttyACM0");
        auto device = std::make_unique<FakeSerialDevice>();
        auto script = device->shared();
        TComPort port(nullptr, std::move(device));
        new PortMessages(port);
        QString shown;
        whenDialogShows([&](TComSetupFrm* dialog) {
            QComboBox* ports = list(dialog, "Combo1");
            // The combo's item data holds the link path, while its text adds the kernel name in
            // brackets.
            ports->setCurrentIndex(ports->findData(byId.link("usb-Arduino_Uno_85736-if00")));
            shown = ports->currentText();
            dialog->findChild<QPushButton*>("okButton")->click();
        });
        // Blocks in the dialog while the callback picks the entry and presses OK.
        showSerialSetup(port, nullptr, sys.dir.path(), byId.folder());
        QCOMPARE(shown, byId.link("usb-Arduino_Uno_85736-if00") + " (ttyACM0)");
        QCOMPARE(port.Port(), byId.link("usb-Arduino_Uno_85736-if00"));
        port.SetConnected(true);
        // The port opens the link path as it was chosen, not the kernel node behind it.
        QCOMPARE(script->openedPath, byId.link("usb-Arduino_Uno_85736-if00").toStdString());
    }

    void aStableNameMayBeGivenAlone()
    {
        FakeById byId;
        byId.add("usb-FTDI_FT232R_A1B2-if00-port0", "ttyUSB0");
        QCOMPARE(devicePath("usb-FTDI_FT232R_A1B2-if00-port0", byId.folder()),
                 byId.link("usb-FTDI_FT232R_A1B2-if00-port0"));
        // A name with no link in the by-id folder falls back to /dev, and a COM name maps to ttyS
        // one lower, so COM2 gives /dev/ttyS1.
        QCOMPARE(devicePath("ttyKESTRAFIN9", byId.folder()), QStringLiteral("/dev/ttyKESTRAFIN9"));
        QCOMPARE(devicePath("COM2", byId.folder()), QStringLiteral("/dev/ttyS1"));
    }

    // With the tty class folder missing, showSerialSetup throws before any dialog shows, and the
    // message is compared word for word.
    void anUnreadableListStopsTheDialog()
    {
        TComPort port(nullptr, std::make_unique<FakeSerialDevice>());
        new PortMessages(port);
        QString message;
        try {
            showSerialSetup(port, nullptr, QStringLiteral("/nonexistent/class/tty"));
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        }
        QCOMPARE(message, QStringLiteral("Error reading Combo1.ComProperty: Registry error (win "
                                         "error code: 2)"));
        QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
    }

    void listsAndDefaults()
    {
        // COM8 is shown selected as /dev/ttyS7 by the same COM-to-ttyS mapping. Every list must be
        // non-editable, and OK must be the default button.
        TComSetupFrm dialog(plain({"/dev/ttyS0", "/dev/ttyS7", "/dev/ttyUSB0"}), "COM8",
                            LineSettings{});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Setup"));
        QCOMPARE(dialog.findChild<QGroupBox*>()->title(), QStringLiteral(" Settings "));
        const struct
        {
            const char* name;
            QStringList entries;
            QString current;
        } lists[] = {
            {"Combo1", {"/dev/ttyS0", "/dev/ttyS7", "/dev/ttyUSB0"}, "/dev/ttyS7"},
            {"Combo2",
             {"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
              "38400", "56000", "57600", "115200", "128000", "256000"},
             "9600"},
            {"Combo3", {"5", "6", "7", "8"}, "8"},
            {"Combo4", {"1", "1.5", "2"}, "1"},
            {"Combo5", {"None", "Odd", "Even", "Mark", "Space"}, "None"},
            {"Combo6", {"Hardware", "Software", "None", "Custom"}, "None"},
        };
        for (const auto& l : lists) {
            QComboBox* box = list(&dialog, l.name);
            QVERIFY2(box, l.name);
            QCOMPARE(entries(box), l.entries);
            QCOMPARE(box->currentText(), l.current);
            QVERIFY(!box->isEditable());
        }
        auto* ok = dialog.findChild<QPushButton*>("okButton");
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());
        QCOMPARE(dialog.findChild<QPushButton*>("cancelButton")->text(), QStringLiteral("Cancel"));
    }

    void anUnlistedPortOpensWithNothingSelectedAndIsKept()
    {
        // COM8 with only ttyUSB0 listed leaves no selection and an empty chosenPort, and applyTo
        // keeps COM8.
        TComSetupFrm dialog(plain({"/dev/ttyUSB0"}), "COM8", LineSettings{});
        QCOMPARE(list(&dialog, "Combo1")->currentIndex(), -1);
        QVERIFY(dialog.chosenPort().isEmpty());
        TComPort port(nullptr, std::make_unique<FakeSerialDevice>());
        new PortMessages(port);
        dialog.applyTo(port);
        QCOMPARE(port.Port(), QStringLiteral("COM8"));
    }

    void okOnAnOpenPortAppliesOnceAtTheEnd()
    {
        OpenFakePort open;
        auto& [script, port] = open;
        // Clears the calls made by opening in the OpenFakePort constructor, so only applyTo's
        // calls are counted.
        script->calls.clear();
        script->applied.clear();

        TComSetupFrm unchanged({}, port.Port(), port.Settings());
        unchanged.applyTo(port);
        QCOMPARE(script->applied.size(), std::size_t{1}); // re-applied though nothing changed
        // Once, and DTR and RTS, which the choice left as they were, are not touched: each
        // setting drops or raises them on the wire again.
        QCOMPARE(script->calls, (std::vector<std::string>{"setQueueSizes", "saveLine",
                                                          "applyLineSettings", "applyTimeouts"}));

        // Three settings are changed in one dialog, yet the line settings still reach the device
        // in a single apply.
        TComSetupFrm changed({}, port.Port(), port.Settings());
        list(&changed, "Combo2")->setCurrentText("115200");
        list(&changed, "Combo5")->setCurrentText("Even");
        list(&changed, "Combo6")->setCurrentText("Hardware");
        script->applied.clear();
        script->calls.clear();
        changed.applyTo(port);
        QCOMPARE(script->applied.size(), std::size_t{1});
        // Hardware handshaking hands RTS to the driver: that choice reaches the lines.
        QCOMPARE(std::count(script->calls.begin(), script->calls.end(), "setModemLines"), 1);
        QCOMPARE(script->applied[0].BaudRate, br115200);
        QCOMPARE(script->applied[0].Parity, prEven);
        QCOMPARE(script->applied[0].FlowControl.ControlRTS, rtsHandshake);
        QVERIFY(port.Connected());
    }

    void aNewPortIsOpenedWithinTheBatch()
    {
        OpenFakePort open;
        auto& [script, port] = open;
        script->calls.clear();

        TComSetupFrm dialog(plain({"/dev/ttyS7", "/dev/ttyUSB3"}), port.Port(), port.Settings());
        // A different port makes applyTo purge and close the old one, open the new one and
        // configure it in one sequence ending with discardInput, compared in exact order.
        list(&dialog, "Combo1")->setCurrentText("/dev/ttyUSB3");
        list(&dialog, "Combo2")->setCurrentText("57600");
        dialog.applyTo(port);
        QCOMPARE(script->calls,
                 (std::vector<std::string>{"purge", "close", "open", "setQueueSizes", "saveLine",
                                           "applyLineSettings", "applyTimeouts", "setModemLines",
                                           "setLowLatency", "discardInput"}));
        QCOMPARE(script->openedPath, std::string("/dev/ttyUSB3"));
        QCOMPARE(script->applied.back().BaudRate, br57600);
        QVERIFY(port.Connected());
    }

    void aNewPortThatFailsLeavesItClosedWithTheChoicesKept()
    {
        OpenFakePort open;
        auto& [script, port] = open;

        TComSetupFrm dialog(plain({"/dev/ttyS7", "/dev/ttyUSB3"}), port.Port(), port.Settings());
        list(&dialog, "Combo1")->setCurrentText("/dev/ttyUSB3");
        list(&dialog, "Combo3")->setCurrentText("7");
        // Makes the fake's open fail with ENOENT. The port warns about it, so the warning is
        // declared.
        script->refuse["open"] = ENOENT;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^/dev/ttyUSB3: no such device")));
        // applyTo throws EComPort and leaves the port closed, while the new port name and data
        // bits are kept.
        QVERIFY_THROWS_EXCEPTION(EComPort, dialog.applyTo(port));
        QVERIFY(!port.Connected());
        QCOMPARE(port.Port(), QStringLiteral("/dev/ttyUSB3"));
        QCOMPARE(port.Settings().DataBits, dbSeven);

        // The next opening applies them.
        script->refuse.clear();
        port.SetConnected(true);
        QCOMPARE(script->applied.back().DataBits, dbSeven);
    }

    void cancelCloseBoxAndEscapeChangeNothing()
    {
        FakeSysfs sys;
        sys.add("ttyUSB0", true);
        OpenFakePort open;
        auto& [script, port] = open;
        script->calls.clear();

        // Each pass opens a fresh dialog with its own callback. how is copied into the callback
        // along with the references.
        for (const char* how : {"cancel", "close box"}) {
            bool escapeIgnored = false;
            whenDialogShows([&, how](TComSetupFrm* dialog) {
                list(dialog, "Combo2")->setCurrentText("300");
                QTest::keyClick(dialog, Qt::Key_Escape);
                // The dialog is still visible after Escape, which shows that Escape did not close
                // it.
                escapeIgnored = dialog->isVisible();
                if (QByteArray(how) == "cancel")
                    dialog->findChild<QPushButton*>("cancelButton")->click();
                else
                    dialog->close();
            });
            showSerialSetup(port, nullptr, sys.dir.path());
            QVERIFY2(escapeIgnored, how);
        }
        // Neither way of leaving sent anything to the device, and the settings stay at their
        // defaults.
        QVERIFY(script->calls.empty());
        QCOMPARE(port.Settings(), LineSettings{});
    }

    // Serial input is still handled while the setup dialog's modal loop runs: a sample fed from
    // inside the dialog produces key events and turns the A indicator green before the dialog is
    // rejected.
    void samplesKeepComingWhileTheDialogIsOpen()
    {
        RecordingKeyboard keys;
        FakeSysfs sys;
        auto device = std::make_unique<FakeSerialDevice>();
        FakeSerialDevice* fake = device.get();
        TForm1 form(keys.mapper, std::move(device));
        // An empty tty folder, so the dialog reads no real ports.
        form.sysClassTty = sys.dir.path();
        form.show();
        form.btConect->click();
        QVERIFY(form.porta->Connected());

        bool greenWhileOpen = false;
        whenDialogShows([&](TComSetupFrm* dialog) {
            fake->feed("\xFE");
            // QTRY_COMPARE spins the event loop from inside the modal dialog, which lets the port
            // deliver the sample.
            QTRY_COMPARE(keys.events.size(), std::size_t{8});
            greenWhileOpen = form.A->brushColor() == clGreen;
            dialog->reject();
        });
        form.btConfig->click();
        QVERIFY(greenWhileOpen);
        QCOMPARE(keys.events.front(), std::string("+a"));
    }
};

QTEST_MAIN(SetupDialogTest)
#include "tst_SetupDialog.moc"
