// SPDX-License-Identifier: MIT
#include "app/LineProbe.h"

#include "app/CommandLine.h"
#include "app/ShutdownSignals.h"
#include "serial/EComPort.h"
#include "serial/LineStatistics.h"
#include "serial/PortName.h"
#include "serial/TComPort.h"
#include "setup/LineCheckWords.h"
#include "setup/PortMessages.h"

#include <QCoreApplication>
#include <QTimer>
#include <cmath>
#include <cstdio>

namespace {

void printError(const QString& text)
{
    std::fprintf(stderr, "kestrafin: %s\n", text.toLocal8Bit().constData());
}

void useLine(TComPort& port, const LineSettings& line)
{
    port.BeginUpdate();
    port.SetBaudRate(line.BaudRate);
    port.SetDataBits(line.DataBits);
    port.SetStopBits(line.StopBits);
    port.SetParity(line.Parity);
    port.SetFlowControl(line.FlowControl);
    port.EndUpdate();
}

} // namespace

int runLineProbe(int argc, char* argv[], const CommandLineOptions& options)
{
    // The line is put back as found even if the check dies on a signal.
    handleFatalSignals();
    QCoreApplication application(argc, argv);
    // Ctrl-C ends the check early, with the figures of what came so far.
    ShutdownSignals shutdownSignals;
    QObject::connect(&shutdownSignals, &ShutdownSignals::shutdownRequested, &application,
                     &QCoreApplication::quit);
    QObject::connect(&shutdownSignals, &ShutdownSignals::stopRequested, &application,
                     &ShutdownSignals::stopAsTheDefaultWould);

    TComPort port;
    if (!options.port.isEmpty())
        port.SetPort(options.port);
    if (options.line)
        useLine(port, *options.line);
    LineStatistics statistics;
    port.setArrivalTap(&statistics);
    // The samples are only counted: nothing decodes them and no key exists to send.
    port.OnRxChar = [&port](QObject*, int count) {
        std::string taken;
        port.ReadStr(taken, count);
    };
    try {
        port.SetConnected(true);
    } catch (const EComPort& error) {
        // What a click on Conectar shows: the box's text, then the hint below it.
        printError(QString::fromUtf8(error.what()));
        if (const QString hint = hintFor(error); !hint.isEmpty())
            printError(hint);
        return 1;
    }
    // From here on, a lost line is told as the window tells it.
    new PortMessages(port);
    statistics.start(port.errorCounts());
    QTimer::singleShot(static_cast<int>(std::lround(options.probeSeconds * 1000)), &application,
                       &QCoreApplication::quit);
    application.exec();

    const LineFigures figures = statistics.figures(port.errorCounts());
    port.setArrivalTap(nullptr);
    try {
        port.SetConnected(false);
    } catch (const EComPort& error) {
        printError(QString::fromUtf8(error.what()));
    }
    const QStringList report = lineCheckReport(devicePath(port.Port()), port.Settings(), figures);
    for (const QString& line : report)
        std::printf("%s\n", line.toLocal8Bit().constData());
    return figures.verdict == LineVerdict::padBytes ? 0 : 1;
}
