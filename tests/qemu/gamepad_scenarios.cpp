// SPDX-License-Identifier: MIT
//
// Runs inside a virtual machine whose kernel has uinput (see run-in-guest.sh): the
// program with a gamepad map on a pseudo-terminal, its devices read back by evdev and
// by SDL 2 as a game reads them.
#include "evdev_probe.h"
#include "keys/UinputGamepad.h"
#include "keys/UinputKeySink.h"
#include "scenario_program.h"
#include "support/StrictWarnings.h"

#include <QProcess>
#include <QtTest>
#include <algorithm>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <unistd.h>

namespace {

struct EvdevDevice
{
    int fd = -1;
    libevdev* device = nullptr;
    explicit EvdevDevice(const std::string& node)
    {
        fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // When the open succeeds but libevdev cannot take the descriptor, device is reset to null,
        // so the caller's check and the destructor see no half-made handle.
        if (fd >= 0 && libevdev_new_from_fd(fd, &device) != 0)
            device = nullptr;
    }
    ~EvdevDevice()
    {
        // The libevdev handle is released before the descriptor it reads from is closed.
        libevdev_free(device);
        ::close(fd);
    }
    // Scans every code from 0 up to and including last and keeps those the device reports, so the
    // result comes out in ascending order. For example, EV_ABS up to ABS_MAX gives ABS_X, ABS_Y,
    // ABS_HAT0X and ABS_HAT0Y in that order, which compares directly with a written list.
    std::vector<unsigned> codes(unsigned type, unsigned last) const
    {
        std::vector<unsigned> found;
        for (unsigned code = 0; code <= last; ++code) {
            if (libevdev_has_event_code(device, type, code))
                found.push_back(code);
        }
        return found;
    }
};

} // namespace

class GamepadScenarios : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    // Checks the gamepad's identity and capabilities. It then checks that each sample yields one
    // report, that an unchanged repeat yields none, and that terminating the program returns held
    // controls to rest.
    void theGamepadDevice()
    {
        ScenarioProgram program;
        program.start({"--output", "gamepad"});
        const auto probe = program.waitForDevice(UinputGamepad::kDeviceName);
        QVERIFY2(probe, "no device named \"Kestrafin gamepad\" appeared");
        // A map of gamepad controls alone makes no keyboard.
        QVERIFY(!EvdevProbe::find(UinputKeySink::kDeviceName, 0));

        // A second descriptor on the same node reaches what the probe does not offer: bus type,
        // vendor, product and axis ranges.
        EvdevDevice device(probe->node());
        QVERIFY(device.device);
        QCOMPARE(libevdev_get_id_bustype(device.device), BUS_VIRTUAL);
        QCOMPARE(libevdev_get_id_vendor(device.device), static_cast<int>(UinputGamepad::kVendor));
        QCOMPARE(libevdev_get_id_product(device.device), static_cast<int>(UinputGamepad::kProduct));
        QCOMPARE(probe->types(), (std::vector<unsigned>{EV_SYN, EV_KEY, EV_ABS}));
        QCOMPARE(device.codes(EV_KEY, KEY_MAX),
                 (std::vector<unsigned>{BTN_SOUTH, BTN_EAST, BTN_SELECT, BTN_START}));
        QCOMPARE(device.codes(EV_ABS, ABS_MAX),
                 (std::vector<unsigned>{ABS_X, ABS_Y, ABS_HAT0X, ABS_HAT0Y}));
        // Every axis spans -1 to 1, so a direction is only ever -1, 0 or 1.
        for (const unsigned axis : {ABS_X, ABS_Y, ABS_HAT0X, ABS_HAT0Y}) {
            QCOMPARE(libevdev_get_abs_minimum(device.device, axis), -1);
            QCOMPARE(libevdev_get_abs_maximum(device.device, axis), 1);
        }

        // A shows up here as BTN_EAST; after this, every control is at rest, which the first step
        // of the table relies on.
        QVERIFY(program.waitForLine(*probe, "BTN_EAST=1 SYN", "BTN_EAST=0 SYN"));
        // One report per sample, with only what changed.
        const struct
        {
            unsigned char sample;
            const char* report;
        } steps[] = {
            {0xFD, "BTN_SOUTH=1 SYN"},
            {0xFB, "BTN_SOUTH=0 BTN_SELECT=1 SYN"},
            {0xF7, "BTN_SELECT=0 BTN_START=1 SYN"},
            {0xEF, "BTN_START=0 ABS_HAT0Y=-1 SYN"},
            {0xDF, "ABS_HAT0Y=1 SYN"},
            {0xBF, "ABS_HAT0X=-1 ABS_HAT0Y=0 SYN"},
            {0x7F, "ABS_HAT0X=1 SYN"},
            {0x3F, "ABS_HAT0X=0 SYN"}, // Left and Right together
            {0x7E, "BTN_EAST=1 ABS_HAT0X=1 SYN"},
        };
        // Each step is judged against the state the step before left. For example, 0xFB's report
        // both releases the BTN_SOUTH that 0xFD pressed and presses BTN_SELECT, so the table's
        // order matters.
        for (const auto& step : steps) {
            program.line.send(step.sample);
            QCOMPARE(nextReport(*probe), QString::fromLatin1(step.report));
        }
        // This is the same sample as the table's last step, so an empty result after 300 ms means
        // no report was sent.
        program.line.send(0x7E);
        QCOMPARE(nextReport(*probe, 300), QString()); // nothing changed: nothing sent
        // The end puts everything at rest before the device goes.
        program.process.terminate();
        // The last step left BTN_EAST and ABS_HAT0X=1 held, so exactly those two come back to rest
        // in one report.
        QCOMPARE(nextReport(*probe), QStringLiteral("BTN_EAST=0 ABS_HAT0X=0 SYN"));
        QVERIFY(program.process.waitForFinished(kAppears));
        QCOMPARE(program.process.exitCode(), 0);
    }

    void theKeyboardHasExactlyTheMappedKeys()
    {
        ScenarioProgram program;
        program.start({"--map", "A=Return,B=space,Select=Control_L+c,Start=none,Up=Up,Down=Down,"
                                "Left=Left,Right=Right"});
        const auto probe = program.waitForDevice(UinputKeySink::kDeviceName);
        QVERIFY2(probe, "no device named \"Kestrafin pad\" appeared");
        // Control_L+c contributes two keys and Start=none contributes none, which gives eight
        // keys. The comparison is element by element, hence the sort.
        std::vector<unsigned> keys{KEY_ENTER, KEY_SPACE, KEY_LEFTCTRL, KEY_C,
                                   KEY_UP,    KEY_DOWN,  KEY_LEFT,     KEY_RIGHT};
        std::sort(keys.begin(), keys.end());
        QCOMPARE(probe->keys(), keys);
        QVERIFY(!EvdevProbe::find(UinputGamepad::kDeviceName, 0));
        QVERIFY(program.waitForLine(*probe, "KEY_ENTER=1 SYN", "KEY_ENTER=0 SYN"));
        program.line.send(0xFB);
        // The chord arrives as two reports, with the modifier first.
        QCOMPARE(nextReport(*probe), QStringLiteral("KEY_LEFTCTRL=1 SYN"));
        QCOMPARE(nextReport(*probe), QStringLiteral("KEY_C=1 SYN"));
        program.line.send(0xFF);
        // The chord is released in the reverse order.
        QCOMPARE(nextReport(*probe), QStringLiteral("KEY_C=0 SYN"));
        QCOMPARE(nextReport(*probe), QStringLiteral("KEY_LEFTCTRL=0 SYN"));
    }

    // SDL's own search, as in a sandbox without udev.
    void sdlSeesAGameController()
    {
        const QString script = QStringLiteral(KESTRAFIN_SDL_SCRIPT);
        ScenarioProgram program;
        program.start({"--output", "gamepad"});
        const auto probe = program.waitForDevice(UinputGamepad::kDeviceName);
        QVERIFY(probe);
        // The line is proven open and A released before SDL starts, so SDL first sees the pad at
        // rest.
        QVERIFY(program.waitForLine(*probe, "BTN_EAST=1 SYN", "BTN_EAST=0 SYN"));

        QProcess sdl;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SDL_JOYSTICK_DISABLE_UDEV"), QStringLiteral("1"));
        sdl.setProcessEnvironment(environment);
        sdl.start(QStringLiteral("python3"), {script});
        QVERIFY(sdl.waitForStarted());
        // Each wait for output is bounded by kAppears. When the script falls silent or exits, the
        // result is a marker holding its exit code, so the failed comparison shows why.
        auto nextLine = [&sdl]() -> QString {
            while (!sdl.canReadLine()) {
                if (!sdl.waitForReadyRead(kAppears))
                    return QStringLiteral("(nothing: exit %1)").arg(sdl.exitCode());
            }
            return QString::fromUtf8(sdl.readLine()).trimmed();
        };
        const QString first = nextLine();
        // The script's first line is either the controller or this missing-library text; in that
        // case the test is skipped rather than failed.
        if (first == QLatin1String("no libSDL2-2.0.so.0"))
            QSKIP("libsdl2-2.0-0 is not installed");
        QVERIFY2(first.startsWith(QLatin1String("controller ")), qPrintable(first));
        QCOMPARE(nextLine(), QStringLiteral("held nothing"));
        // SDL names buttons by place: the NES A (east) is its b, the NES B (south) its a.
        const struct
        {
            unsigned char sample;
            const char* held;
        } steps[] = {
            {0xFE, "held b"},     {0xFD, "held a"},     {0xFB, "held back"},
            {0xF7, "held start"}, {0xEF, "held up"},    {0xDF, "held down"},
            {0xBF, "held left"},  {0x7F, "held right"}, {0xFF, "held nothing"},
        };
        // Each sample must produce exactly one line from the script; the last sample brings it
        // back to "held nothing".
        for (const auto& step : steps) {
            program.line.send(step.sample);
            QCOMPARE(nextLine(), QString::fromLatin1(step.held));
        }
        // The script is stopped outright and reaped here, before the program's destructor kills
        // the program.
        sdl.kill();
        sdl.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(GamepadScenarios)
#include "gamepad_scenarios.moc"
