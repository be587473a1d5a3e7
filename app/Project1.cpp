// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"
#include "app/ShutdownSignals.h"
#include "app/Unit1.h"
#include "keys/KeyGuardian.h"
#include "keys/XTestKeySink.h"
#include "pad/Keyboard.h"
#include "serial/TComPort.h"

#include <QApplication>
#include <cstdio>
#include <memory>
#include <string_view>

namespace {

// --help and --version answer without a display, as on a server or in a package check.
bool asksForTextOnly(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "--help-all" || arg == "--version" ||
            arg == "-v")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (asksForTextOnly(argc, argv)) {
        QCoreApplication text(argc, argv);
        QCoreApplication::setApplicationVersion(QStringLiteral(KESTRAFIN_VERSION));
        parseCommandLine(QCoreApplication::arguments());
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "kestrafin: no X display (DISPLAY is not set); start it from a "
                             "desktop session\n");
        return 1;
    }
    // Before the toolkit, while this is the only thread (see keys/KeyGuardian.h). It runs
    // whichever sink is chosen: only the XTest sink marks keys in it. A uinput keyboard
    // needs no guardian, as the kernel releases its keys when its descriptor closes, so
    // with that sink the guardian just exits with the program without connecting.
    const std::unique_ptr<KeyGuardian> keyGuardian = KeyGuardian::start();
    if (!keyGuardian)
        std::fprintf(stderr, "kestrafin: cannot start the key guardian; a crash may leave "
                             "keys held down\n");
    handleFatalSignals();
    // The window is small: sending its few changed pixels down the X socket costs less
    // than a shared-memory image, which waits for the server before every frame. A
    // setting of the user's own is left alone.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRAFIN_VERSION));
    const CommandLineOptions options = parseCommandLine(QCoreApplication::arguments());

    std::string why;
    const std::unique_ptr<XTestKeySink> keySink =
        XTestKeySink::open(nullptr, why, keyGuardian.get());
    if (!keySink)
        std::fprintf(stderr, "kestrafin: %s; pad buttons will not be sent as keys\n", why.c_str());
    // Declared after its sink, so that it releases what it holds before the sink goes.
    Keyboard keyboard(keySink.get());

    int result = 0;
    {
        TForm1 Form1(keyboard);
        if (!options.port.isEmpty())
            Form1.porta->SetPort(options.port);

        ShutdownSignals shutdownSignals;
        QObject::connect(&shutdownSignals, &ShutdownSignals::shutdownRequested, &application, [] {
            // Modal boxes first, so their own loops return, then the main window.
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });

        Form1.show();
        result = application.exec();
    }
    // The window and its port are gone: nothing can press a key any more.
    keyboard.releaseHeldKeys();
    return result;
}
