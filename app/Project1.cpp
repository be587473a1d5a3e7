// SPDX-License-Identifier: MIT
#include "app/AppLog.h"
#include "app/ApplicationTitle.h"
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/GuardianWatch.h"
#include "app/KeySinkSetup.h"
#include "app/LineProbe.h"
#include "app/MappingControl.h"
#include "app/OwnWindowGate.h"
#include "app/ProfileFollower.h"
#include "app/ProfileMenu.h"
#include "app/ShutdownSignals.h"
#include "app/StandardStreams.h"
#include "app/ToolkitSettings.h"
#include "app/TrayIcon.h"
#include "app/TurboTimer.h"
#include "app/Unit1.h"
#include "keys/KeyGuardian.h"
#include "pad/ButtonMapper.h"
#include "pad/KeySink.h"
#include "pad/Keyboard.h"
#include "profile/GamepadFallback.h"
#include "profile/Profile.h"
#include "serial/TComPort.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    openClosedStandardStreams();
    // Every line on the terminal says who speaks, whichever of the program's categories
    // (serial, keys, app) or Qt's own it comes from; a pattern of the user's wins.
    if (!qEnvironmentVariableIsSet("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral("kestrafin: %{message}"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRAFIN_VERSION));
    CommandLineExit commandLineExit;
    const std::optional<CommandLineOptions> parsed = parseCommandLine(argc, argv, commandLineExit);
    if (!parsed) {
        std::fputs(commandLineExit.out.toLocal8Bit().constData(), stdout);
        std::fputs(commandLineExit.err.toLocal8Bit().constData(), stderr);
        return commandLineExit.status;
    }
    const CommandLineOptions& options = *parsed;
    // Before the display, the guardian and the keys: the line check needs none of them.
    if (options.probe)
        return runLineProbe(argc, argv, options);
    if (const QString why = unreachableDisplay(options); !why.isEmpty()) {
        qCWarning(lcApp, "%s", qPrintable(why));
        return 1;
    }
    // Before the toolkit, while this is the only thread (see keys/KeyGuardian.h). It runs
    // whichever sink is chosen: only the XTest sink marks keys in it. A uinput keyboard
    // needs no guardian, as the kernel releases its keys when its descriptor closes, so
    // with that sink the guardian just exits with the program without connecting.
    const QByteArray displayName = options.display.toLocal8Bit();
    std::string unguarded;
    const std::unique_ptr<KeyGuardian> keyGuardian =
        KeyGuardian::start(displayName.isEmpty() ? nullptr : displayName.constData(), unguarded);
    if (!keyGuardian)
        qCWarning(lcApp, "%s", unguarded.c_str());
    handleFatalSignals();
    chooseToolkitSettings();
    QApplication application(argc, argv);
    // A guardian that dies alone is replaced at once (see app/GuardianWatch.h).
    GuardianWatch guardianWatch(keyGuardian.get());
    // Lets Wayland shells and docks match the window to its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orrendal.Kestrafin"));

    // Caught from here on, so that a signal while the program starts ends it as cleanly
    // as one later: the event loop handles it as soon as it runs.
    ShutdownSignals shutdownSignals;
    QObject::connect(&shutdownSignals, &ShutdownSignals::shutdownRequested, &application, [] {
        // Modal boxes first, so their own loops return, then the main window.
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });

    std::string problem;
    const bool userMap = !options.mapping.isDefaultKeys();
    std::vector<std::uint32_t> mappedKeys = options.mapping.keysyms();
    // A virtual keyboard made with every key the active window can choose: remade at a
    // switch, it would let go of the keys held.
    bool followedKeys = false;
    if (options.autoFollow) {
        for (const FollowCandidate& candidate : ProfileFollower::savedCandidates()) {
            for (const std::uint32_t keysym : candidate.profile.mapping.keysyms()) {
                if (std::find(mappedKeys.begin(), mappedKeys.end(), keysym) == mappedKeys.end()) {
                    mappedKeys.push_back(keysym);
                    followedKeys = true;
                }
            }
        }
    }
    // X keys go to the display the window is on. A map of gamepad controls alone
    // needs no keyboard at all.
    std::unique_ptr<KeySink> keySink;
    if (!mappedKeys.empty()) {
        keySink =
            openKeySink(options.keys, displayName.isEmpty() ? nullptr : displayName.constData(),
                        keyGuardian.get(), problem,
                        userMap || followedKeys ? std::span<const std::uint32_t>(mappedKeys)
                                                : std::span<const std::uint32_t>());
    } else if (options.mapping.usesPointer()) {
        // Pointer words alone: on X they go out on the keys' connection all the same.
        keySink = openPointerKeySink(options.keys,
                                     displayName.isEmpty() ? nullptr : displayName.constData(),
                                     keyGuardian.get(), problem);
    }
    QString noKeys = QStringLiteral("pad buttons will not be sent as keys: %1")
                         .arg(QString::fromStdString(problem));
    if (!keySink && !mappedKeys.empty())
        qCWarning(lcApp, "%s", qPrintable(noKeys));
    bool warn = !keySink && !mappedKeys.empty();
    // Declared after its sink, so that it releases what it holds before the sink goes.
    Keyboard keyboard(keySink.get());
    // Keys, mouse buttons and the wheel reach the desktop only while no window of ours
    // is active.
    OwnWindowGate ownWindowGate;
    keyboard.setGate(&ownWindowGate);
    // Every sample's road, whatever the map. Declared after the keyboard: it goes first
    // and leaves the keyboard its keys.
    ButtonMapper mapper(keyboard, std::make_unique<TurboTimer>());
    QObject::connect(&ownWindowGate, &OwnWindowGate::ownWindowActivated, &ownWindowGate,
                     [&mapper] { mapper.letGo(); });
    // Stopped, the program could not let go of a key, which the X server would repeat
    // until SIGCONT; the next sample after it presses again what the pad holds.
    QObject::connect(&shutdownSignals, &ShutdownSignals::stopRequested, &ownWindowGate, [&mapper] {
        mapper.releaseHeldKeys();
        ShutdownSignals::stopAsTheDefaultWould();
    });
    MappingControl mappingControl(mapper);
    QString mapProblem;
    if (!mappingControl.apply(options.mapping, mapProblem)) {
        QString ignored;
        mappingControl.apply(withoutGamepad(options.mapping), ignored);
        qCWarning(lcApp, "%s", qPrintable(mapProblem));
        noKeys = warn ? noKeys + QStringLiteral("; ") + mapProblem : mapProblem;
        warn = true;
    }

    int result = 0;
    {
        TForm1 Form1(mapper);
        const PadOutput output =
            options.mapping.usesGamepad() ? PadOutput::gamepad : PadOutput::keys;
        auto* profileMenu = new ProfileMenu(Form1, mappingControl, output); // owned by the window
        profileMenu->setStartProfile(options.profilePath);
        // Declared with the window, so that it goes before the mapper it switches.
        ProfileFollower follower(mappingControl, mappingControl.mapping(), displayName);
        profileMenu->setFollower(&follower);
        QObject::connect(
            &follower, &ProfileFollower::profileInForceChanged, profileMenu,
            [profileMenu, &follower, start = options.profilePath, output](const QString& name) {
                profileMenu->showProfileInForce(name.isEmpty() ? start : profilePath(name),
                                                name.isEmpty() ? output : follower.outputOf(name));
            });
        if (options.autoFollow)
            follower.setFollowing(true);
        if (!options.port.isEmpty())
            Form1.porta->SetPort(options.port);
        if (options.line) {
            TComPort& port = *Form1.porta;
            port.BeginUpdate();
            port.SetBaudRate(options.line->BaudRate);
            port.SetDataBits(options.line->DataBits);
            port.SetStopBits(options.line->StopBits);
            port.SetParity(options.line->Parity);
            port.SetFlowControl(options.line->FlowControl);
            port.EndUpdate();
        }
        // Its tool tip names the port in force from the start.
        TrayIcon* tray = options.tray ? new TrayIcon(Form1, *profileMenu) : nullptr; // the same

        if (tray) {
            tray->setFollow([&follower] { return follower.following(); },
                            [&follower](bool on) { follower.setFollowing(on); });
            tray->start(options.hidden);
        } else
            Form1.show();
        // The window goes on without keys: the picture still follows the pad. The box
        // leaves the window usable, so that --connect still connects behind it.
        if (warn) {
            auto* box = new QMessageBox(QMessageBox::Warning, Form1.applicationTitle,
                                        withFullStop(noKeys.front().toUpper() + noKeys.mid(1)),
                                        QMessageBox::Ok, &Form1);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::NonModal);
            box->show();
        }
        // Queued, so that it runs once the window is up and goes the way of a click,
        // errors included.
        if (options.connect)
            QTimer::singleShot(0, Form1.btConect, &QPushButton::click);
        result = application.exec();
    }
    // The window and its port are gone: nothing can press a key any more.
    mapper.releaseHeldKeys();
    return result;
}
