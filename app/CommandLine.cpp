// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include "serial/PortName.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// One of Qt's options: its name without dashes, the value name help shows, and its help text.
struct QtOption
{
    const char* name;
    const char* valueName; // nullptr: a switch
    const char* description;
};

// What QGuiApplication, its X11 platform and QApplication read from the command line
// themselves. Known here so that they pass the parser on their way to Qt, and shown
// by --help-all as Qt shows them.
constexpr QtOption kQtOptions[] = {
    {"platform", "platformName[:options]",
     "QPA plugin. See QGuiApplication documentation for available options for each plugin."},
    {"platformpluginpath", "path", "Path to the platform plugins."},
    {"platformtheme", "theme", "Platform theme."},
    {"plugin", "plugin", "Additional plugins to load, can be specified multiple times."},
    {"qwindowgeometry", "geometry",
     "Window geometry for the main window, using the X11-syntax, like 100x100+50+50."},
    {"qwindowicon", "icon", "Default window icon."},
    {"qwindowtitle", "title", "Title of the first window."},
    {"reverse", nullptr,
     "Sets the application's layout direction to Qt::RightToLeft (debugging helper)."},
    {"session", "session", "Restores the application from an earlier session."},
    {"display", "display name", "Display name, overrides $DISPLAY."},
    {"name", "name", "Instance name according to ICCCM 4.1.2.5."},
    {"nograb", nullptr, "Disable mouse grabbing (useful in debuggers)."},
    {"dograb", nullptr, "Force mouse grabbing (even when running in a debugger)."},
    {"visual", "id", "ID of the X11 Visual to use."},
    {"geometry", "geometry", "Alias for --qwindowgeometry."},
    {"icon", "icon", "Alias for --qwindowicon."},
    {"title", "title", "Alias for --qwindowtitle."},
    {"style", "style", "Widget style, such as fusion or windows."},
    {"stylesheet", "file", "Style sheet for the whole application."},
    {"widgetcount", nullptr, "Prints the number of widgets left at exit (debugging helper)."},
};

// Options that only the window has a use for: --probe opens none, so it refuses them
// rather than leave the user believing they did something.
constexpr const char* kWindowOnlyOptions[] = {"connect", "map", "output", "auto", "tray", "hidden"};

// The longest --seconds accepted, in seconds.
constexpr double kLongestProbe = 3600;

CommandLineExit usageError(const QString& reason)
{
    // Status 2, with nothing on standard output. Example: the reason "unexpected argument 'x'"
    // prints kestrafin: unexpected argument 'x' and then the pointer to --help.
    return {2, QString(), QStringLiteral("kestrafin: %1\nTry 'kestrafin --help'.\n").arg(reason)};
}

// Mapping and profile errors name a word in a file or an option: one line is enough.
CommandLineExit mappingError(const QString& reason)
{
    // The same status 2 as a usage error, without the pointer to --help.
    return {2, QString(), QStringLiteral("kestrafin: %1\n").arg(reason)};
}

// Holds the parser with every option added; it is built once for parsing and once more for the
// text of --help-all.
struct Parser
{
    QCommandLineParser parser;
    // The short name p gives -p; with the single-dash word mode below, -port is read as --port
    // too.
    QCommandLineOption port{
        QStringList{QStringLiteral("p"), QStringLiteral("port")},
        QStringLiteral("Serial port to connect to: a device path such as /dev/ttyUSB0 or "
                       "/dev/serial/by-id/usb-..., a name under /dev or /dev/serial/by-id, "
                       "or COMn for /dev/ttyS(n-1). Default: COM8. Given more than once, the "
                       "last one counts."),
        QStringLiteral("name")};
    // With the default "auto", parser.value gives a value even when --keys is absent, so
    // parseKeysOption always sees one.
    QCommandLineOption keys{
        QStringLiteral("keys"),
        QStringLiteral("How keys are sent: x11 (XTest: the letter of the current X layout, "
                       "X11 and XWayland programs only), uinput (a virtual keyboard in the "
                       "kernel: the key at the letter's place on a US keyboard, seen by "
                       "every program, Wayland and the console too) or auto: uinput on "
                       "Wayland or without an X display when /dev/uinput opens, x11 "
                       "otherwise. Default: auto."),
        QStringLiteral("auto|x11|uinput"), QStringLiteral("auto")};
    QCommandLineOption map{
        QStringLiteral("map"),
        QStringLiteral("What buttons send, as BUTTON=OUTPUT[,BUTTON=OUTPUT...]. BUTTON is A, B, "
                       "Select, Start, Up, Down, Left, Right (or A B S T U D L R). OUTPUT is an "
                       "X key name as xev prints it (Up, Return, space, x, F1, Control_L), keys "
                       "joined by + (Control_L+c), KEY@HZ for turbo (1 to 30 Hz), none, or a "
                       "gamepad control pad:A, pad:B, pad:Select, pad:Start, pad:Up, pad:Down, "
                       "pad:Left, pad:Right. Buttons not named keep their default."),
        QStringLiteral("map")};
    QCommandLineOption profile{
        QStringLiteral("profile"),
        QStringLiteral("Start with a saved profile: a name under "
                       "$XDG_CONFIG_HOME/kestrafin/profiles, or a path to a .json file. --map, "
                       "--output and --port given too win over it."),
        QStringLiteral("name|path")};
    // Its value goes to resolveMapping only when the option is set; it is not checked here.
    QCommandLineOption output{
        QStringLiteral("output"),
        QStringLiteral("What buttons not named by a map send: keys (the letters a b s t u d l "
                       "r) or gamepad (a virtual game controller, \"Kestrafin gamepad\", for "
                       "emulators and SDL games). Default: keys."),
        QStringLiteral("keys|gamepad")};
    QCommandLineOption connect{QStringLiteral("connect"),
                               QStringLiteral("Open the port as soon as the window is shown, "
                                              "as a click on Conectar does.")};
    QCommandLineOption tray{QStringLiteral("tray"),
                            QStringLiteral("Show an icon in the system tray: a click shows or "
                                           "hides the window, and closing the window hides it "
                                           "there while the pad goes on working.")};
    QCommandLineOption hidden{
        QStringLiteral("hidden"),
        QStringLiteral("Start with the window hidden in the system tray (implies --tray). "
                       "Without a tray within 5 seconds the window is shown.")};
    QCommandLineOption autoFollow{
        QStringLiteral("auto"),
        QStringLiteral("Follow the active window: a saved profile whose \"match\" names the "
                       "window's class is put in force, and the start profile when none "
                       "does. See the README, \"Per-game profiles\".")};
    QCommandLineOption probe{
        QStringLiteral("probe"),
        QStringLiteral("Check the line instead of starting the window: open the port as "
                       "Conectar does, read it without sending any key, and print the samples "
                       "per second, the values seen, the silences, the driver's error counts "
                       "and what is likely wrong. Needs no display. Exit status 0 when pad "
                       "bytes arrive, 1 otherwise.")};
    // Takes a value N, read below as a double, so a fraction such as 1.5 is accepted.
    QCommandLineOption seconds{QStringLiteral("seconds"),
                               QStringLiteral("How long --probe reads the line. Default: 3."),
                               QStringLiteral("N")};

    // showQtOptions is true only for --help-all, which builds its own parser to print Qt's
    // options.
    explicit Parser(bool showQtOptions)
    {
        parser.setApplicationDescription(
            QStringLiteral("Turns an eight-button game pad on a serial line into the keys "
                           "A, B, S, T, U, D, L and R of the focused window."));
        // Qt's options begin with one dash (-platform, -display); none of ours are
        // combined letters.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addHelpOption(); // with --help-all
        parser.addVersionOption();
        parser.addOption(port);
        parser.addOption(keys);
        parser.addOption(connect);
        parser.addOption(map);
        parser.addOption(profile);
        parser.addOption(output);
        parser.addOption(tray);
        parser.addOption(hidden);
        parser.addOption(autoFollow);
        parser.addOption(probe);
        parser.addOption(seconds);
        // Qt's options are added so that the parser does not refuse them as unknown; help hides
        // them unless showQtOptions.
        for (const QtOption& qt : kQtOptions) {
            QCommandLineOption option(QString::fromLatin1(qt.name),
                                      QString::fromLatin1(qt.description),
                                      qt.valueName ? QString::fromLatin1(qt.valueName) : QString());
            if (!showQtOptions)
                option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }
};

} // namespace

std::optional<CommandLineOptions> parseCommandLine(int argc, char* argv[], CommandLineExit& end)
{
    QStringList arguments;
    // Every element, argv[0] too, goes through portNameFromBytes, the same conversion the port
    // names get.
    for (int i = 0; i < argc; ++i)
        arguments << portNameFromBytes(QByteArray(argv[i]));

    // A parser that hides Qt's options from help; the text for plain --help comes from this one.
    Parser command(false);
    QCommandLineParser& parser = command.parser;
    // An unknown option, or a value missing after an option that takes one, stops here with status
    // 2.
    if (!parser.parse(arguments)) {
        end = usageError(parser.errorText());
        return std::nullopt;
    }
    // --help-all wins over --help, and either of them over --version, when more than one is given.
    const bool helpAll = parser.isSet(QStringLiteral("help-all"));
    // A QCoreApplication made from argc and argv supplies the names these texts print, and it is
    // gone once this block returns.
    if (helpAll || parser.isSet(QStringLiteral("help")) ||
        parser.isSet(QStringLiteral("version"))) {
        // Only for the usage line's program name and the version: no display needed.
        QCoreApplication text(argc, argv);
        // The texts showHelp() and showVersion() print, without their exit().
        if (helpAll)
            end = {0, Parser(true).parser.helpText(), QString()};
        else if (parser.isSet(QStringLiteral("help")))
            end = {0, parser.helpText(), QString()};
        else
            end = {0,
                   QCoreApplication::applicationName() + QLatin1Char(' ') +
                       QCoreApplication::applicationVersion() + QLatin1Char('\n'),
                   QString()};
        // Nothing more is checked once the help or version text is ready, so --help with a wrong
        // --keys value still shows help.
        return std::nullopt;
    }
    // Positional arguments have no use; the first is named in the error, through
    // portNameForDisplay.
    if (!parser.positionalArguments().isEmpty()) {
        end = usageError(QStringLiteral("unexpected argument '%1'")
                             .arg(portNameForDisplay(parser.positionalArguments().constFirst())));
        return std::nullopt;
    }
    // values gives every --port occurrence in order, and an empty list when none was given.
    const QStringList ports = parser.values(command.port);
    // An empty value anywhere among the --port values is refused, even if a later one is not
    // empty: --port= --port COM1 is an error.
    if (ports.contains(QString())) {
        end = usageError(QStringLiteral("the port name given to --port is empty"));
        return std::nullopt;
    }

    // The same for --profile, since an empty name would reach resolveMapping just as if no profile
    // had been given.
    if (parser.values(command.profile).contains(QString())) {
        end = usageError(QStringLiteral("the profile name given to --profile is empty"));
        return std::nullopt;
    }

    // The value's UTF-8 bytes go to parseKeysOption, and anything it rejects is echoed in the
    // error.
    const QByteArray keys = parser.value(command.keys).toUtf8();
    const std::optional<KeysOption> keysChoice =
        parseKeysOption(std::string_view(keys.constData(), static_cast<std::size_t>(keys.size())));
    if (!keysChoice) {
        end = usageError(QStringLiteral("--keys takes auto, x11 or uinput, not '%1'")
                             .arg(QString::fromUtf8(keys)));
        return std::nullopt;
    }

    // Fields not set below keep the defaults of CommandLineOptions, such as probeSeconds 3.
    CommandLineOptions options;
    options.probe = parser.isSet(command.probe);
    // Example: --probe --tray is refused, naming --tray; options outside kWindowOnlyOptions, such
    // as --keys or --port, are allowed.
    if (options.probe) {
        for (const char* name : kWindowOnlyOptions) {
            if (parser.isSet(QString::fromLatin1(name))) {
                end = usageError(QStringLiteral("--probe opens no window, so --%1 has no use there")
                                     .arg(QLatin1String(name)));
                return std::nullopt;
            }
        }
    }
    if (parser.isSet(command.seconds)) {
        // --seconds without --probe is an error even when its value is valid.
        if (!options.probe) {
            end = usageError(QStringLiteral("--seconds goes with --probe"));
            return std::nullopt;
        }
        bool number = false;
        const QString text = parser.value(command.seconds);
        options.probeSeconds = text.toDouble(&number);
        // The form !(x > 0) also refuses NaN. Examples: 0 and 3600.5 are refused, while 0.5 and
        // 3600 are accepted.
        if (!number || !(options.probeSeconds > 0) || options.probeSeconds > kLongestProbe) {
            end = usageError(
                QStringLiteral("--seconds takes a number of seconds above 0 and up to %1, not '%2'")
                    .arg(kLongestProbe)
                    .arg(text));
            return std::nullopt;
        }
    }
    options.keys = *keysChoice;
    options.connect = parser.isSet(command.connect);
    options.hidden = parser.isSet(command.hidden);
    // --hidden alone is enough to turn the tray on.
    options.tray = options.hidden || parser.isSet(command.tray);
    options.autoFollow = parser.isSet(command.autoFollow);
    // With several --port values, the last one given is kept.
    if (!ports.isEmpty())
        options.port = ports.constLast();
    // Read by name because Qt's options have no member in Parser; empty when not given.
    options.platform = parser.value(QStringLiteral("platform"));
    options.display = parser.value(QStringLiteral("display"));
    QString error;
    // resolveMapping gets the profile, every --map value in order, and --output; --output is
    // passed as an empty string when absent.
    const std::optional<MappingChoice> mapped = resolveMapping(
        options, parser.value(command.profile), parser.values(command.map),
        parser.isSet(command.output) ? parser.value(command.output) : QString(), error);
    if (!mapped) {
        end = mappingError(error);
        return std::nullopt;
    }
    // Only the MappingChoice base is replaced, and the port belongs to it, so its final value is
    // what resolveMapping returns, after seeing the --port value through options.
    static_cast<MappingChoice&>(options) = *mapped;
    return options;
}
