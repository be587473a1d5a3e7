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
    const QCommandLineOption keysOption(
        QStringLiteral("keys"),
        QStringLiteral("How keys are sent: x11 (XTest: the letter of the current X layout, "
                       "X11 and XWayland programs only), uinput (a virtual keyboard in the "
                       "kernel: the key at the letter's place on a US keyboard, seen by "
                       "every program, Wayland and the console too) or auto: uinput on "
                       "Wayland or without an X display when /dev/uinput opens, x11 "
                       "otherwise. Default: auto."),
        QStringLiteral("auto|x11|uinput"), QStringLiteral("auto"));
    parser.addOption(keysOption);
    const QCommandLineOption connectOption(
        QStringLiteral("connect"),
        QStringLiteral("Open the port as soon as the window is shown, as a click on "
                       "Conectar does."));
    parser.addOption(connectOption);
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
    const QByteArray keys = parser.value(keysOption).toUtf8();
    const std::optional<KeysOption> keysChoice =
        parseKeysOption(std::string_view(keys.constData(), static_cast<std::size_t>(keys.size())));
    if (!keysChoice) {
        std::fprintf(stderr,
                     "kestrafin: --keys takes auto, x11 or uinput, not '%s'\nTry 'kestrafin "
                     "--help'.\n",
                     keys.constData());
        std::exit(2);
    }
    CommandLineOptions options;
    options.port = parser.value(portOption);
    options.keys = *keysChoice;
    options.connect = parser.isSet(connectOption);
    return options;
}
