#include "app/ApplicationTitle.h"
#include "app/CommandLine.h"
#include "app/ErrorBoundary.h"
#include "app/ShutdownSignals.h"
#include "app/Unit1.h"
#include "platform/Keyboard.h"
#include "platform/TComPort.h"
#include "platform/XTestKeyInjector.h"

#include <QApplication>
#include <QSocketNotifier>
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
    // The window is small: sending its few changed pixels down the X socket costs less
    // than a shared-memory image, which waits for the server before every frame. A
    // setting of the user's own is left alone.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRAFIN_VERSION));
    // Only the message boxes carry the title: as the toolkit's display name it would be
    // appended to the main window's caption.
    setApplicationTitle(applicationTitleFor(QCoreApplication::applicationFilePath()));
    const CommandLineOptions options = parseCommandLine(QCoreApplication::arguments());

    std::string why;
    std::unique_ptr<XTestKeyInjector> injector = XTestKeyInjector::open(nullptr, why);
    if (!injector)
        std::fprintf(stderr, "kestrafin: %s; pad buttons will not be sent as keys\n", why.c_str());
    keyboard::install(injector.get());
    // A layout change reaches the injector's own connection; look at it only then.
    std::unique_ptr<QSocketNotifier> layoutWatch;
    if (injector) {
        layoutWatch =
            std::make_unique<QSocketNotifier>(injector->connectionNumber(), QSocketNotifier::Read);
        QObject::connect(layoutWatch.get(), &QSocketNotifier::activated, layoutWatch.get(),
                         [&injector] { injector->handlePendingEvents(); });
    }

    int result = 0;
    {
        TForm1 Form1;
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
    layoutWatch.reset();
    keyboard::install(nullptr);
    return result;
}
