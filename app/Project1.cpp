#include "app/ApplicationTitle.h"
#include "app/CommandLine.h"
#include "app/ErrorBoundary.h"
#include "app/ShutdownSignals.h"
#include "app/Unit1.h"
#include "platform/Keyboard.h"
#include "platform/TComPort.h"
#include "platform/XTestKeyInjector.h"

#include <QApplication>
#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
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
    keyboard::install(nullptr);
    return result;
}
