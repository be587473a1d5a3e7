// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>

CommandLineOptions parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Turns an eight-button game pad on a serial line into the keys "
                       "A, B, S, T, U, D, L and R of the focused window."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(
        QStringList{QStringLiteral("p"), QStringLiteral("port")},
        QStringLiteral("Serial port to connect to: a device path such as /dev/ttyUSB0, a "
                       "name under /dev, or COMn for /dev/ttyS(n-1). Default: COM8."),
        QStringLiteral("name"));
    parser.addOption(portOption);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "kestrafin: %s\nTry 'kestrafin --help'.\n",
                     qPrintable(parser.errorText()));
        std::exit(2);
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "kestrafin: unexpected argument '%s'\nTry 'kestrafin --help'.\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        std::exit(2);
    }
    CommandLineOptions options;
    options.port = parser.value(portOption);
    return options;
}
