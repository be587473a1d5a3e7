// SPDX-License-Identifier: MIT
#include "setup/DeviceHints.h"

#include "serial/DeviceQuery.h"
#include "serial/PortName.h"

#include <QDir>

QString heldDeviceHint(const QString& path)
{
    // The path as the user is shown it, used in every message here.
    const QString shown = portNameForDisplay(path);
    if (const std::optional<PortHolder> holder = findPortHolder(path)) {
        // A holder found without a program name still gets a readable phrase.
        const QString program =
            holder->program.isEmpty() ? QStringLiteral("an unnamed program") : holder->program;
        // shown and program fill %1 and %2 together, and the pid then fills %3.
        return QStringLiteral("%1 is in use by %2 (pid %3); close that program and connect "
                              "again")
            .arg(shown, program)
            .arg(holder->pid);
    }
    // Reached when no holder could be found, so the message names the usual kinds of holder
    // instead.
    return QStringLiteral("%1 is in use by another program (a serial monitor, ModemManager, "
                          "another copy of Kestrafin); close it and connect again")
        .arg(shown);
}

QString missingDeviceHint(const QString& path, const QString& devRoot)
{
    const QDir dev(devRoot);
    QStringList present;
    // Only USB serial (ttyUSB) and ACM (ttyACM) nodes are listed from devRoot; QDir::System is
    // what lets entryList see device nodes, which Files alone skips.
    const QStringList patterns{QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")};
    for (const QString& name : dev.entryList(patterns, QDir::System | QDir::Files, QDir::Name))
        present << dev.filePath(name);
    const QDir byId(dev.filePath(QStringLiteral("serial/by-id")));
    // Every link under serial/by-id is listed as well; a missing folder simply adds nothing.
    for (const QString& name : byId.entryList(QDir::System | QDir::Files, QDir::Name))
        present << byId.filePath(name);

    const QString shown = portNameForDisplay(path);
    // With nothing found under either place, the hint says that no USB serial device is plugged in
    // rather than printing an empty list.
    if (present.isEmpty())
        return QStringLiteral("%1: no such device; check the name, and that the pad is "
                              "plugged in (no USB serial device is present)")
            .arg(shown);
    return QStringLiteral("%1: no such device; check the name (serial devices present: %2)")
        .arg(shown, present.join(QStringLiteral(", ")));
}
