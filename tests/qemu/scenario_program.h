// SPDX-License-Identifier: MIT
#pragma once

#include "evdev_probe.h"
#include "scenario_line.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// "BTN_EAST=1" for an event, "SYN" for a report.
QString eventText(const EvdevProbe::Event& event);
// Events up to and including the next report, as "REL_X=3 REL_Y=-1 SYN".
QString nextReport(EvdevProbe& probe, int timeoutMs = kArrives);

// The program in the guest on a line of its own, sending through uinput; killed at the
// end if it is still running. The target defines KESTRAFIN_BINARY.
class ScenarioProgram
{
public:
    ScenarioProgram() = default;
    ~ScenarioProgram();
    ScenarioProgram(const ScenarioProgram&) = delete;
    ScenarioProgram& operator=(const ScenarioProgram&) = delete;

    void start(const QStringList& extra);
    // The device once it has appeared, or nullptr when the program ended first.
    std::unique_ptr<EvdevProbe> waitForDevice(const char* name);
    // Presses A until it comes through (the line drops what came before it opened),
    // then lets go of it again; true when both reports are the ones given.
    bool waitForLine(EvdevProbe& probe, const QString& pressed, const QString& released);

    ScenarioLine line;
    QProcess process;
};
