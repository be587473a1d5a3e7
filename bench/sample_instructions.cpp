// SPDX-License-Identifier: MIT
// One pad sample along the program's whole road, for counting instructions under
// callgrind: the port's wake-up, the read, the decoding, eight key events through
// XTest into a private X server and the repaint of the shapes that changed: one, or
// with --changes 8 all eight.
// Instruction counts do not move with the machine's noise, so two builds can be
// compared on any machine. Run through scripts/bench.sh, which divides the count by
// the samples this prints.
#include "app/TurboTimer.h"
#include "app/Unit1.h"
#include "keys/SharedKeyRecord.h"
#include "keys/XTestKeySink.h"
#include "pad/ButtonMapper.h"
#include "pad/KeySink.h"
#include "pad/Keyboard.h"
#include "pad/MapGrammar.h"
#include "serial/TComPort.h"
#include "support/Pty.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <valgrind/callgrind.h>

namespace {

struct CountingSink final : KeySink
{
    KeySink* next = nullptr;
    long events = 0;
    void sendKey(std::uint32_t keysym, bool down) override
    {
        ++events;
        next->sendKey(keysym, down);
    }
    void flush() override { next->flush(); }
};

} // namespace

int main(int argc, char* argv[])
{
    int samples = 200;
    int changes = 1;
    const char* map = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("usage: valgrind --tool=callgrind --instr-atstart=no %s [--samples N]\n"
                        "          [--changes 1|8] [--map MAP]\n"
                        "Applies N samples (default 200), each changing one indicator or all\n"
                        "eight, and prints how many it applied; the instructions are counted\n"
                        "only while a sample travels. MAP is as kestrafin's --map, such as\n"
                        "'Select+A=F5,Select=Escape,B=x/Shift_L' for layers and tap-or-hold.\n",
                        argv[0]);
            return 0;
        }
        if (!std::strcmp(argv[i], "--samples") && i + 1 < argc)
            samples = std::atoi(argv[++i]);
        if (!std::strcmp(argv[i], "--changes") && i + 1 < argc)
            changes = std::atoi(argv[++i]) == 8 ? 8 : 1;
        if (!std::strcmp(argv[i], "--map") && i + 1 < argc)
            map = argv[++i];
    }
    XvfbServer server;
    std::string why;
    if (!server.start(why)) {
        std::fprintf(stderr, "sample_instructions: %s\n", why.c_str());
        return 1;
    }
    // The window paints into memory; the keys go to the real X server.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The keys go through the record shared with other copies, as the program's do.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    auto record = SharedKeyRecord::open(server.display().c_str(), why);
    if (!record)
        std::fprintf(stderr, "sample_instructions: %s\n", why.c_str());
    const auto sink = XTestKeySink::open(server.display().c_str(), why, nullptr, std::move(record));
    if (!sink) {
        std::fprintf(stderr, "sample_instructions: %s\n", why.c_str());
        return 1;
    }
    CountingSink counting;
    counting.next = sink.get();
    Keyboard keyboard(&counting);
    // The clock the program gives it, for the hold times of a map.
    ButtonMapper mapper(keyboard, std::make_unique<TurboTimer>());
    Pty pty;
    TForm1 form(mapper);
    form.porta->SetPort(pty.path());
    form.show();
    QCoreApplication::processEvents();
    if (map) {
        ButtonMapping mapping = ButtonMapping::defaults(PadOutput::keys);
        if (!parseMapText(map, mapping, why)) {
            std::fprintf(stderr, "sample_instructions: %s\n", why.c_str());
            return 1;
        }
        mapper.setMapping(mapping);
    }
    form.btConectClick();

    int applied = 0;
    for (int i = 0; i < samples + 10; ++i) {
        // A changes every time, or every button does.
        const char* pressed = changes == 8 ? "\x00" : "\xFE";
        pty.send(std::string(1, i % 2 ? '\xFF' : *pressed));
        // Longer than a frame, so the repaint is not deferred, and the byte has crossed
        // the pseudo-terminal before anything is counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const long keysBefore = counting.events;
        const int paintsBefore = form.A->paintCount() + form.B->paintCount();
        const bool counted = i >= 10; // the first ones warm caches and look-ups
        if (counted)
            CALLGRIND_START_INSTRUMENTATION;
        const int paintsAfter = paintsBefore + (changes == 8 ? 2 : 1);
        // A map sends only what changed, before the repaint; the letters send eight.
        const long keysAfter = keysBefore + (map ? 0 : 8);
        while (counting.events < keysAfter ||
               form.A->paintCount() + form.B->paintCount() < paintsAfter)
            // Blocks rather than spins while a paced frame waits for its time.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (counted) {
            CALLGRIND_STOP_INSTRUMENTATION;
            ++applied;
        }
    }
    form.btConectClick();
    std::printf("samples %d\n", applied);
    std::printf("changes %d\n", changes);
    return 0;
}
